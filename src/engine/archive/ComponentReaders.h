#pragma once

#include <engine/render/Material.h>
#include <engine/render/Mesh.h>
#include <engine/render/Texture.h>
#include <engine/scene/MathTypes.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tinygltf {
class Value;
}

namespace orvex {

class Node;

// Read-only view of one JSON-like value inside an archive (a node's extras, a component's
// fields). Every getter takes a default returned when the key is missing or has another type,
// so readers never fail on a field they do not know.
class ArchiveFields {
public:
    ArchiveFields() = default;
    explicit ArchiveFields(const tinygltf::Value* value) : m_Value(value) {}

    bool IsValid() const;
    bool IsObject() const;
    bool IsArray() const;
    bool Has(std::string_view key) const;
    // The member with that key (an invalid view when missing).
    ArchiveFields operator[](std::string_view key) const;
    size_t Size() const; // array length
    ArchiveFields At(size_t index) const;
    std::vector<std::string> Keys() const;

    bool AsBool(bool def = false) const;
    double AsNumber(double def = 0) const;
    std::string AsString(std::string def = {}) const;
    bool IsNumber() const;
    bool IsString() const;

    bool Bool(std::string_view key, bool def) const { return (*this)[key].AsBool(def); }
    float Float(std::string_view key, float def) const {
        return static_cast<float>((*this)[key].AsNumber(def));
    }
    int Int(std::string_view key, int def) const;
    std::string String(std::string_view key, std::string def = {}) const {
        return (*this)[key].AsString(std::move(def));
    }
    // Arrays of numbers; missing trailing components keep the default's.
    Vec2 Vector2(std::string_view key, Vec2 def) const;
    Vec3 Vector3(std::string_view key, Vec3 def) const;
    Vec4 Vector4(std::string_view key, Vec4 def) const;
    // An array of 3-number arrays.
    std::vector<Vec3> Vector3List(std::string_view key) const;

    const tinygltf::Value* Raw() const { return m_Value; }

private:
    const tinygltf::Value* m_Value = nullptr;
};

// Meshes, materials and textures decoded from one archive, indexed as the archive's glTF
// indexes them. Shared by every node built from the archive and by their copies.
struct ArchiveResources {
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<std::shared_ptr<Texture>> textures;
    std::shared_ptr<Material> defaultMaterial;

    std::shared_ptr<Mesh> MeshAt(int index) const {
        return index >= 0 && static_cast<size_t>(index) < meshes.size() ? meshes[index] : nullptr;
    }
    std::shared_ptr<Material> MaterialAt(int index) const {
        return index >= 0 && static_cast<size_t>(index) < materials.size() ? materials[index]
                                                                           : nullptr;
    }
};

// What a component reader sees besides the component's own fields.
struct ComponentReadContext {
    Node& node;
    const ArchiveResources& resources;
    std::shared_ptr<Mesh> nodeMesh; // the mesh of the archive node, if any
    const std::string& archiveName;
};

// Reads one component entry ({"type": name, fields...}) into the node. Returns false with a
// reason to have the entry skipped with a warning (the node is kept).
using ComponentReader =
    std::function<bool(const ArchiveFields& fields, ComponentReadContext& ctx, std::string* error)>;

// Component readers by type name. Subsystems register theirs at start-up (on the main thread),
// so the archive loader never needs to know every component kind. The render components'
// readers are always present.
class ComponentReaders {
public:
    // Replaces any reader registered under the same name; an empty reader removes it.
    static void Register(std::string typeName, ComponentReader reader);
    static const ComponentReader* Find(std::string_view typeName);
    static std::vector<std::string> Names();
};

} // namespace orvex
