#include <engine/archive/GltfArchive.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <tiny_gltf.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cstring>

namespace orvex {

namespace {
constexpr const char* UNKNOWN_COMPONENT = "Unknown component type '{0}' on node {1} of {2} skipped";
constexpr const char* COMPONENT_SKIPPED = "Component {0} on node {1} of {2} skipped: {3}";

constexpr const char* EXTERNAL_REFUSED = "archives must be self-contained: external file refused";
constexpr uint64_t MAX_ACCESSOR_COUNT = 1ull << 26;

// File-system callbacks that refuse everything: a GLB archive never reaches outside itself.
bool NoFileExists(const std::string&, void*) { return false; }
std::string NoExpand(const std::string& path, void*) { return path; }
bool NoRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    if (err) *err = std::string(EXTERNAL_REFUSED) + ": " + path;
    return false;
}
bool NoWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "writing is not allowed";
    return false;
}

// Decodes embedded images with our limits, so a small file cannot ask for huge allocations.
bool LoadImageLimited(tinygltf::Image* image, const int, std::string* err, std::string*, int, int,
                      const unsigned char* bytes, int size, void* user) {
    const auto* limits = static_cast<const TextureLimits*>(user);
    std::string error;
    std::shared_ptr<Texture> tex =
        Texture::Decode(bytes, static_cast<size_t>(size > 0 ? size : 0), &error, *limits);
    if (!tex) {
        if (err) *err = "image " + image->name + ": " + error;
        return false;
    }
    image->width = tex->width;
    image->height = tex->height;
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image = std::move(tex->pixels);
    return true;
}

// glTF is right-handed, the engine left-handed; mirroring X converts both ways.
Vec3 MirrorX(const Vec3& v) { return Vec3(-v.x, v.y, v.z); }
Quat MirrorX(const Quat& q) { return Quat(q.w, q.x, -q.y, -q.z); }

// A typed, bounds-checked view of one accessor's elements.
struct AccessorView {
    const unsigned char* base = nullptr;
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
};

int ComponentCount(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
    }
}

int ComponentSize(int componentType) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

bool ViewAccessor(const tinygltf::Model& model, int index, AccessorView& out, std::string* error) {
    auto fail = [&](const std::string& text) {
        *error = "accessor " + std::to_string(index) + ": " + text;
        return false;
    };
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
        return fail("does not exist");
    const tinygltf::Accessor& acc = model.accessors[index];
    if (acc.sparse.isSparse) return fail("sparse accessors are not supported");
    out.components = ComponentCount(acc.type);
    const int compSize = ComponentSize(acc.componentType);
    if (!out.components || !compSize) return fail("unsupported element type");
    if (acc.count > MAX_ACCESSOR_COUNT) return fail("too many elements");
    if (acc.bufferView < 0 || static_cast<size_t>(acc.bufferView) >= model.bufferViews.size())
        return fail("has no valid buffer view");
    const tinygltf::BufferView& bv = model.bufferViews[acc.bufferView];
    if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= model.buffers.size())
        return fail("buffer view has no valid buffer");
    const std::vector<unsigned char>& data = model.buffers[bv.buffer].data;
    const uint64_t elemSize = static_cast<uint64_t>(out.components) * compSize;
    const uint64_t stride = bv.byteStride ? bv.byteStride : elemSize;
    if (stride < elemSize) return fail("stride smaller than an element");
    const uint64_t viewEnd = static_cast<uint64_t>(bv.byteOffset) + bv.byteLength;
    if (viewEnd > data.size()) return fail("buffer view exceeds its buffer");
    const uint64_t start = static_cast<uint64_t>(bv.byteOffset) + acc.byteOffset;
    if (acc.count > 0 && start + (acc.count - 1) * stride + elemSize > viewEnd)
        return fail("elements exceed the buffer view");
    out.base = data.data() + start;
    out.stride = static_cast<size_t>(stride);
    out.count = acc.count;
    out.componentType = acc.componentType;
    out.normalized = acc.normalized;
    return true;
}

float ReadComponent(const AccessorView& v, const unsigned char* p) {
    switch (v.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return v.normalized ? *p / 255.0f : *p;
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        auto b = static_cast<int8_t>(*p);
        return v.normalized ? std::max(b / 127.0f, -1.0f) : b;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t s;
        std::memcpy(&s, p, 2);
        return v.normalized ? s / 65535.0f : s;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t s;
        std::memcpy(&s, p, 2);
        return v.normalized ? std::max(s / 32767.0f, -1.0f) : s;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t u;
        std::memcpy(&u, p, 4);
        return static_cast<float>(u);
    }
    default: return 0.0f;
    }
}

// Reads an accessor of up to 4 components into vec4s (missing components from `fill`).
bool ReadVectors(const tinygltf::Model& model, int index, int minComponents, std::vector<Vec4>& out,
                 std::string* error, Vec4 fill = Vec4(0, 0, 0, 1)) {
    AccessorView v;
    if (!ViewAccessor(model, index, v, error)) return false;
    if (v.components < minComponents) {
        *error = "accessor " + std::to_string(index) + " has too few components";
        return false;
    }
    const int compSize = ComponentSize(v.componentType);
    out.resize(v.count);
    if (v.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        // The common case: plain floats copied as they are, no per-component conversion.
        const size_t bytes = static_cast<size_t>(std::min(v.components, 4)) * 4;
        for (size_t i = 0; i < v.count; ++i) {
            Vec4 value = fill;
            std::memcpy(&value[0], v.base + i * v.stride, bytes);
            out[i] = value;
        }
        return true;
    }
    for (size_t i = 0; i < v.count; ++i) {
        const unsigned char* p = v.base + i * v.stride;
        Vec4 value = fill;
        for (int c = 0; c < v.components && c < 4; ++c)
            value[c] = ReadComponent(v, p + c * compSize);
        out[i] = value;
    }
    return true;
}

bool ReadIndices(const tinygltf::Model& model, int index, std::vector<uint32_t>& out,
                 std::string* error) {
    AccessorView v;
    if (!ViewAccessor(model, index, v, error)) return false;
    if (v.components != 1 || (v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                              v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                              v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
        *error = "index accessor " + std::to_string(index) + " has an invalid type";
        return false;
    }
    const int compSize = ComponentSize(v.componentType);
    out.resize(v.count);
    if (compSize == 4 && v.stride == 4) { // tightly packed 32-bit indices: one copy
        if (v.count) std::memcpy(out.data(), v.base, v.count * 4);
        return true;
    }
    for (size_t i = 0; i < v.count; ++i) {
        const unsigned char* p = v.base + i * v.stride;
        uint32_t value = 0;
        if (compSize == 1) value = *p;
        else if (compSize == 2) {
            uint16_t s;
            std::memcpy(&s, p, 2);
            value = s;
        } else std::memcpy(&value, p, 4);
        out[i] = value;
    }
    return true;
}

int AttributeOf(const tinygltf::Primitive& prim, const char* name) {
    auto it = prim.attributes.find(name);
    return it == prim.attributes.end() ? -1 : it->second;
}

// Every triangle primitive of a glTF mesh becomes one submesh of one engine mesh.
std::shared_ptr<Mesh> ReadMesh(const tinygltf::Model& model, const tinygltf::Mesh& src,
                               std::vector<int>& primitiveMaterials, std::string* error) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = src.name;
    std::vector<Vec4> tmp;
    for (const tinygltf::Primitive& prim : src.primitives) {
        if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) {
            Log::Warning("Mesh " + src.name + ": primitive that is not triangles skipped");
            continue;
        }
        const int posIndex = AttributeOf(prim, "POSITION");
        if (posIndex < 0) {
            *error = "mesh " + src.name + ": primitive without positions";
            return nullptr;
        }
        if (!ReadVectors(model, posIndex, 3, tmp, error)) return nullptr;
        const size_t base = mesh->positions.size();
        const size_t count = tmp.size();
        if (base + count > 0xFFFFFFFFull) {
            *error = "mesh " + src.name + " has too many vertices";
            return nullptr;
        }
        mesh->positions.reserve(base + count);
        for (const Vec4& p : tmp) mesh->positions.push_back(MirrorX(Vec3(p)));

        auto readStream = [&](const char* name, int minComps, auto&& store) -> bool {
            const int idx = AttributeOf(prim, name);
            if (idx < 0) return true;
            if (!ReadVectors(model, idx, minComps, tmp, error)) return false;
            if (tmp.size() != count) {
                *error = "mesh " + src.name + ": " + name + " count differs from positions";
                return false;
            }
            store();
            return true;
        };
        if (!readStream("NORMAL", 3, [&] {
                mesh->normals.resize(base, Vec3(0, 1, 0));
                mesh->normals.reserve(base + count);
                for (const Vec4& n : tmp) mesh->normals.push_back(MirrorX(Vec3(n)));
            }))
            return nullptr;
        if (!readStream("TEXCOORD_0", 2, [&] {
                mesh->uvs.resize(base, Vec2(0));
                mesh->uvs.reserve(base + count);
                for (const Vec4& t : tmp) mesh->uvs.push_back(Vec2(t));
            }))
            return nullptr;
        if (!readStream("COLOR_0", 3, [&] {
                mesh->colors.resize(base, Vec4(1));
                for (const Vec4& c : tmp) mesh->colors.push_back(c);
            }))
            return nullptr;

        std::vector<uint32_t> idx;
        if (prim.indices >= 0) {
            if (!ReadIndices(model, prim.indices, idx, error)) return nullptr;
        } else {
            idx.resize(count);
            for (size_t i = 0; i < count; ++i) idx[i] = static_cast<uint32_t>(i);
        }
        if (idx.size() % 3 != 0) {
            *error = "mesh " + src.name + ": index count is not a multiple of 3";
            return nullptr;
        }
        SubMesh sub;
        sub.indexStart = static_cast<uint32_t>(mesh->indices.size());
        sub.indexCount = static_cast<uint32_t>(idx.size());
        for (size_t i = 0; i < idx.size(); i += 3) {
            for (size_t k = 0; k < 3; ++k) {
                if (idx[i + k] >= count) {
                    *error = "mesh " + src.name + ": index out of range";
                    return nullptr;
                }
            }
            // Mirroring flips the winding; swap two corners to keep the front face.
            mesh->indices.push_back(static_cast<uint32_t>(base + idx[i]));
            mesh->indices.push_back(static_cast<uint32_t>(base + idx[i + 2]));
            mesh->indices.push_back(static_cast<uint32_t>(base + idx[i + 1]));
        }
        mesh->submeshes.push_back(sub);
        primitiveMaterials.push_back(prim.material);
    }
    // Streams that only some primitives had are padded to the vertex count.
    const size_t n = mesh->positions.size();
    if (!mesh->normals.empty()) mesh->normals.resize(n, Vec3(0, 1, 0));
    if (!mesh->uvs.empty()) mesh->uvs.resize(n, Vec2(0));
    if (!mesh->colors.empty()) mesh->colors.resize(n, Vec4(1));
    mesh->RecalculateBounds();
    return mesh;
}

Vec4 ToVec4(const std::vector<double>& v, Vec4 def) {
    for (size_t i = 0; i < v.size() && i < 4; ++i)
        def[static_cast<int>(i)] = static_cast<float>(v[i]);
    return def;
}

std::shared_ptr<Material> ReadMaterial(const tinygltf::Material& src,
                                       const std::vector<std::shared_ptr<Texture>>& textures) {
    auto mat = std::make_shared<Material>();
    mat->name = src.name;
    mat->color = ToVec4(src.pbrMetallicRoughness.baseColorFactor, Vec4(1));
    auto textureAt = [&](int index) -> std::shared_ptr<Texture> {
        return index >= 0 && static_cast<size_t>(index) < textures.size() ? textures[index]
                                                                          : nullptr;
    };
    if (src.pbrMetallicRoughness.baseColorTexture.index >= 0)
        mat->textures["_MainTex"].texture =
            textureAt(src.pbrMetallicRoughness.baseColorTexture.index);
    ArchiveFields extras(&src.extras);
    mat->shader = extras.String("shader", mat->shader);
    mat->renderQueue = extras.Int("renderQueue", mat->renderQueue);
    ArchiveFields slots = extras["textures"];
    for (const std::string& slot : slots.Keys()) {
        ArchiveFields s = slots[slot];
        TextureSlot& t = mat->textures[slot];
        if (s.Has("texture")) t.texture = textureAt(s.Int("texture", -1));
        t.offset = s.Vector2("offset", t.offset);
        t.scale = s.Vector2("scale", t.scale);
    }
    ArchiveFields props = extras["properties"];
    for (const std::string& key : props.Keys()) {
        ArchiveFields p = props[key];
        if (p.IsNumber()) mat->properties[key] = static_cast<float>(p.AsNumber());
        else if (p.IsString()) mat->properties[key] = p.AsString();
        else if (p.IsArray()) mat->properties[key] = props.Vector4(key, Vec4(0));
    }
    return mat;
}

struct BuildState {
    const tinygltf::Model& model;
    World& world;
    const ArchiveResources& resources;
    const std::string archiveName;
    int depth = 0;
    size_t nodesBuilt = 0;
};

constexpr int MAX_NODE_DEPTH = 128;

void ApplyTransform(const tinygltf::Node& src, Node& node) {
    Transform& t = node.GetTransform();
    if (src.matrix.size() == 16) {
        Mat4 m(1.0f);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(src.matrix[c * 4 + r]);
        const Mat4 mirror = glm::scale(Mat4(1.0f), Vec3(-1, 1, 1));
        m = mirror * m * mirror;
        Vec3 scale, translation, skew;
        Vec4 perspective;
        Quat rotation;
        if (glm::decompose(m, scale, rotation, translation, skew, perspective)) {
            t.SetLocalPosition(translation);
            t.SetLocalRotation(rotation);
            t.SetLocalScale(scale);
        }
        return;
    }
    if (src.translation.size() == 3)
        t.SetLocalPosition(
            MirrorX(Vec3(src.translation[0], src.translation[1], src.translation[2])));
    if (src.rotation.size() == 4)
        t.SetLocalRotation(MirrorX(
            Quat(static_cast<float>(src.rotation[3]), static_cast<float>(src.rotation[0]),
                 static_cast<float>(src.rotation[1]), static_cast<float>(src.rotation[2]))));
    if (src.scale.size() == 3) t.SetLocalScale(Vec3(src.scale[0], src.scale[1], src.scale[2]));
}

bool BuildNode(BuildState& st, int index, Node* parent, std::vector<int>& onPath,
               std::string* error) {
    if (index < 0 || static_cast<size_t>(index) >= st.model.nodes.size()) {
        *error = "node index " + std::to_string(index) + " out of range";
        return false;
    }
    if (st.depth >= MAX_NODE_DEPTH) {
        *error = "node hierarchy too deep";
        return false;
    }
    for (int i : onPath) {
        if (i == index) {
            *error = "node " + std::to_string(index) + " is its own ancestor";
            return false;
        }
    }
    if (++st.nodesBuilt > 4 * st.model.nodes.size() + 16) {
        *error = "node used more than once in the hierarchy";
        return false;
    }
    const tinygltf::Node& src = st.model.nodes[index];
    Node* node = st.world.CreateNode(src.name.empty() ? "Node" : src.name, parent);
    ApplyTransform(src, *node);

    ArchiveFields extras(&src.extras);
    if (extras.Has("layer")) node->SetLayer(extras.Int("layer", 0));
    if (extras.Has("tag")) node->SetTag(extras.String("tag", "Untagged"));
    if (extras.Has("active")) node->SetActive(extras.Bool("active", true));

    std::shared_ptr<Mesh> mesh = st.resources.MeshAt(src.mesh);
    if (mesh) {
        node->AddComponent<MeshFilter>()->m_Mesh = mesh;
        auto* renderer = node->AddComponent<MeshRenderer>();
        const tinygltf::Mesh& gm = st.model.meshes[src.mesh];
        for (const tinygltf::Primitive& prim : gm.primitives) {
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
            auto mat = st.resources.MaterialAt(prim.material);
            renderer->m_Materials.push_back(mat ? mat : st.resources.defaultMaterial);
        }
    }

    ComponentReadContext ctx{*node, st.resources, mesh, st.archiveName};
    ArchiveFields comps = extras["components"];
    for (size_t i = 0; i < comps.Size(); ++i) {
        ArchiveFields entry = comps.At(i);
        const std::string type = entry.String("type");
        const ComponentReader* reader = ComponentReaders::Find(type);
        if (!reader) {
            Log::Warning(Format(UNKNOWN_COMPONENT, type, node->Name(), st.archiveName));
            continue;
        }
        std::string why;
        if (!(*reader)(entry, ctx, &why))
            Log::Warning(Format(COMPONENT_SKIPPED, type, node->Name(), st.archiveName, why));
    }

    onPath.push_back(index);
    ++st.depth;
    for (int child : src.children)
        if (!BuildNode(st, child, node, onPath, error)) return false;
    --st.depth;
    onPath.pop_back();
    return true;
}

} // namespace

std::optional<GltfArchiveContent> ReadGltfArchive(std::string_view bytes, World& world,
                                                  Node* parent, std::string_view archiveName,
                                                  const TextureLimits& limits, std::string* error) {
    std::string err, warn;
    auto fail = [&](std::string text) -> std::optional<GltfArchiveContent> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "glTF", 4) != 0)
        return fail("not a glTF binary");
    if (bytes.size() > 0xFFFFFFFFull) return fail("archive too large");

    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&NoFileExists, &NoExpand, &NoRead, &NoWrite, nullptr});
    TextureLimits imageLimits = limits;
    loader.SetImageLoader(&LoadImageLimited, &imageLimits);
    if (!loader.LoadBinaryFromMemory(&model, &err, &warn,
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), ""))
        return fail("invalid glTF: " + (err.empty() ? warn : err));
    // tinygltf only warns about an image it could not fetch; an archive must hold all of its.
    for (const tinygltf::Image& img : model.images)
        if (img.image.empty()) return fail("image " + img.name + " is missing or unreadable");

    GltfArchiveContent content;
    content.resources = std::make_shared<ArchiveResources>();
    ArchiveResources& res = *content.resources;
    res.defaultMaterial = std::make_shared<Material>();
    res.defaultMaterial->name = "Default";

    std::vector<std::shared_ptr<Texture>> images;
    for (tinygltf::Image& img : model.images) {
        auto tex = std::make_shared<Texture>();
        tex->name = img.name;
        tex->width = img.width;
        tex->height = img.height;
        tex->pixels = std::move(img.image);
        images.push_back(std::move(tex));
    }
    for (const tinygltf::Texture& t : model.textures)
        res.textures.push_back(t.source >= 0 && static_cast<size_t>(t.source) < images.size()
                                   ? images[t.source]
                                   : nullptr);
    for (const tinygltf::Material& m : model.materials)
        res.materials.push_back(ReadMaterial(m, res.textures));
    for (const tinygltf::Mesh& m : model.meshes) {
        std::vector<int> materials;
        std::string why;
        std::shared_ptr<Mesh> mesh = ReadMesh(model, m, materials, &why);
        if (!mesh) return fail(why);
        res.meshes.push_back(std::move(mesh));
    }

    BuildState st{model, world, res, std::string(archiveName)};
    for (const tinygltf::Scene& scene : model.scenes) {
        Node* holder =
            world.CreateNode(scene.name.empty() ? std::string(archiveName) : scene.name, parent);
        content.scenes.push_back({scene.name, holder});
        std::vector<int> onPath;
        for (int root : scene.nodes) {
            std::string why;
            if (!BuildNode(st, root, holder, onPath, &why)) {
                for (auto& s : content.scenes) world.Destroy(s.root);
                return fail(why);
            }
        }
    }
    if (content.scenes.empty()) return fail("archive holds no scene");
    return content;
}

} // namespace orvex
