/*
 * Turns a folder of source assets into archives plus a manifest. PackFolder lists, classifies and
 * sorts the files, builds each archive's bytes in memory, hashes them and checks the dependencies,
 * and only then writes to disk. JSON descriptions go through BuildArchiveFromDescription and
 * GltfBuilder, existing glTF files through RepackGltf, and both end in WriteGlb; texts and fonts
 * keep their bytes. Steps that can fail return false and put a message in *error, which must not
 * be null, and the first failure ends the run.
 */
#include <tools/pack/Packer.h>

#include <engine/archive/Sha256.h>
#include <engine/core/Str.h>
#include <engine/scene/MathTypes.h>

#include <simdjson.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace orvex::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* GENERATOR = "Orvex3D pack";
// Limit for one file read by ReadWhole: 1,073,741,824 bytes, tested before memory for the contents
// is taken.
constexpr uint64_t MAX_SOURCE_BYTES = 1ull << 30;

// Sizes the string first and then fills it in one read. After a failure out may already have been
// overwritten, so callers must not use it.
bool ReadWhole(const fs::path& path, std::string& out, std::string* error) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > MAX_SOURCE_BYTES) {
        *error = "cannot read " + path.string();
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out.assign(static_cast<size_t>(size), '\0');
    // A stream that failed to open also fails here, so this one check covers opening, reading and
    // a file that has shrunk since its size was taken. An empty file reads zero bytes and
    // succeeds.
    if (!in.read(out.data(), static_cast<std::streamsize>(size))) {
        *error = "cannot read " + path.string();
        return false;
    }
    return true;
}

// Replaces an existing file of the same name. A failed open makes the write fail too, so the
// single check below covers both.
bool WriteWhole(const fs::path& path, const std::string& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// ---- JSON description -> glTF ----------------------------------------------------------------

tinygltf::Value ToValue(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    // Works recursively, so nested lists and objects keep their structure. If an object repeats a
    // key, the last value wins.
    switch (e.type()) {
    case T::ARRAY: {
        tinygltf::Value::Array arr;
        for (simdjson::dom::element x : e.get_array()) arr.push_back(ToValue(x));
        return tinygltf::Value(std::move(arr));
    }
    case T::OBJECT: {
        tinygltf::Value::Object obj;
        for (auto field : e.get_object()) obj[std::string(field.key)] = ToValue(field.value);
        return tinygltf::Value(std::move(obj));
    }
    case T::INT64: {
        int64_t v = e.get_int64();
        // Whole numbers stay integers only within 32 bits: 2000 remains an int, while 3000000000
        // becomes a double.
        if (v >= INT32_MIN && v <= INT32_MAX) return tinygltf::Value(static_cast<int>(v));
        return tinygltf::Value(static_cast<double>(v));
    }
    // simdjson reports this type only for numbers too large for int64, so a double is the only
    // choice left here.
    case T::UINT64: return tinygltf::Value(static_cast<double>(uint64_t(e.get_uint64())));
    case T::DOUBLE: return tinygltf::Value(double(e.get_double()));
    case T::STRING: return tinygltf::Value(std::string(std::string_view(e.get_string())));
    case T::BOOL: return tinygltf::Value(bool(e.get_bool()));
    default: return tinygltf::Value();
    }
}

// A missing key, a value that is not a list or a parent that is not an object gives an empty
// result, which callers treat as absent. An entry that is not a number becomes 0, so later entries
// keep their place: [1, "x", 3] gives 1, 0, 3.
std::vector<float> Floats(simdjson::dom::element parent, const char* key) {
    std::vector<float> out;
    simdjson::dom::array arr;
    if (parent[key].get_array().get(arr)) return out;
    for (simdjson::dom::element x : arr) {
        double d = 0;
        if (x.get_double().get(d) == simdjson::SUCCESS) out.push_back(static_cast<float>(d));
        else if (int64_t i = 0; x.get_int64().get(i) == simdjson::SUCCESS)
            out.push_back(static_cast<float>(i));
        else out.push_back(0.0f);
    }
    return out;
}

// Overwrites only the components that are present: "scale": [2] with a default of 1 gives (2, 1,
// 1). Entries after the third are ignored.
Vec3 Vector3(simdjson::dom::element parent, const char* key, Vec3 def) {
    std::vector<float> f = Floats(parent, key);
    for (size_t i = 0; i < f.size() && i < 3; ++i) def[static_cast<int>(i)] = f[i];
    return def;
}

// The default stands in for a missing or non-string value; an empty string that is present is
// returned as it is.
std::string StringOf(simdjson::dom::element parent, const char* key, std::string def = {}) {
    std::string_view s;
    if (parent[key].get_string().get(s) == simdjson::SUCCESS) return std::string(s);
    return def;
}

// Accepts JSON integers only, so 3.0 or "3" gives the default.
int64_t IntOf(simdjson::dom::element parent, const char* key, int64_t def) {
    int64_t v = def;
    return parent[key].get_int64().get(v) == simdjson::SUCCESS ? v : def;
}

bool BoolOf(simdjson::dom::element parent, const char* key, bool def) {
    bool v = def;
    return parent[key].get_bool().get(v) == simdjson::SUCCESS ? v : def;
}

// Builds one glTF model piece by piece, with all binary data in buffer 0. Materials must be added
// before nodes, because AddMesh checks material numbers against those already present. A failed
// call can leave views and accessors behind, so the builder has to be dropped after an error.
class GltfBuilder {
public:
    GltfBuilder(std::string baseFolder) : m_BaseFolder(std::move(baseFolder)) {
        m_Model.asset.version = "2.0";
        m_Model.asset.generator = GENERATOR;
        // AddView indexes buffer 0 without a check, so the buffer has to exist from the start.
        m_Model.buffers.emplace_back();
    }

    // The caller adds the scene through this reference. WriteGlb may remove an empty buffer from
    // the model, so nothing can be added with AddView after that.
    tinygltf::Model& Model() { return m_Model; }

    // Appends bytes to the single buffer, 4-byte aligned, as a new buffer view.
    int AddView(const void* data, size_t size, int target) {
        auto& buf = m_Model.buffers[0].data;
        while (buf.size() % 4) buf.push_back(0);
        tinygltf::BufferView bv;
        bv.buffer = 0;
        // Read after the padding: with 10 bytes present, two zeros are added and the view starts
        // at 12. glTF needs this alignment for 4-byte floats and indices.
        bv.byteOffset = buf.size();
        bv.byteLength = size;
        bv.target = target;
        const auto* p = static_cast<const unsigned char*>(data);
        buf.insert(buf.end(), p, p + size);
        m_Model.bufferViews.push_back(bv);
        return static_cast<int>(m_Model.bufferViews.size() - 1);
    }

    // Takes interleaved values, so 12 floats with comps 3 make 4 elements. The length must be a
    // multiple of comps, which AddMesh checks before calling.
    int AddFloatAccessor(const std::vector<float>& values, int comps, bool minMax) {
        tinygltf::Accessor acc;
        acc.bufferView = AddView(values.data(), values.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER);
        acc.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        acc.count = values.size() / comps;
        acc.type = comps == 2   ? TINYGLTF_TYPE_VEC2
                   : comps == 3 ? TINYGLTF_TYPE_VEC3
                                : TINYGLTF_TYPE_VEC4;
        if (minMax && acc.count > 0) {
            // Starting from the infinities lets the first value of each component replace both
            // bounds. The component is i % comps, so value 7 of an x, y, z list counts as a y.
            acc.minValues.assign(comps, INFINITY);
            acc.maxValues.assign(comps, -INFINITY);
            for (size_t i = 0; i < values.size(); ++i) {
                acc.minValues[i % comps] = std::min<double>(acc.minValues[i % comps], values[i]);
                acc.maxValues[i % comps] = std::max<double>(acc.maxValues[i % comps], values[i]);
            }
        }
        m_Model.accessors.push_back(acc);
        return static_cast<int>(m_Model.accessors.size() - 1);
    }

    int AddIndexAccessor(const std::vector<uint32_t>& idx) {
        tinygltf::Accessor acc;
        acc.bufferView = AddView(idx.data(), idx.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        acc.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        acc.count = idx.size();
        acc.type = TINYGLTF_TYPE_SCALAR;
        m_Model.accessors.push_back(acc);
        return static_cast<int>(m_Model.accessors.size() - 1);
    }

    // An image file next to the description, embedded; the same file is embedded once.
    bool AddImage(const std::string& relPath, int& textureIndex, std::string* error) {
        // The key is the path as the description spells it, and the stored value is a texture
        // index, not an image index.
        if (auto it = m_Images.find(relPath); it != m_Images.end()) {
            textureIndex = it->second;
            return true;
        }
        fs::path p = fs::path(m_BaseFolder) / relPath;
        std::error_code ec;
        // Both paths are resolved before they are compared, so ".." parts and symbolic links are
        // judged by where they lead.
        fs::path canonical = fs::weakly_canonical(p, ec);
        fs::path base = fs::weakly_canonical(m_BaseFolder, ec);
        // With base /a/src, "../x.png" resolves to /a/x.png and its relative path begins with
        // "..", so it is rejected. An empty result means no relative path exists, as between two
        // drives. An absolute relPath replaces the base in the join above and meets the same test.
        auto rel = canonical.lexically_relative(base);
        if (rel.empty() || *rel.begin() == "..") {
            *error = "image " + relPath + " lies outside the source folder";
            return false;
        }
        std::string bytes;
        if (!ReadWhole(canonical, bytes, error)) return false;
        std::string ext = ToLowerAscii(canonical.extension().string());
        tinygltf::Image img;
        img.name = canonical.stem().string();
        // The type is decided by the lower-cased extension alone; the contents are not examined.
        img.mimeType = ext == ".png"                       ? "image/png"
                       : (ext == ".jpg" || ext == ".jpeg") ? "image/jpeg"
                                                           : "";
        if (img.mimeType.empty()) {
            *error = "image " + relPath + " is neither PNG nor JPEG";
            return false;
        }
        // Target 0 leaves the view without a target, since an image is neither vertex nor index
        // data. Nothing is added to the model until the file has been read and its type accepted.
        img.bufferView = AddView(bytes.data(), bytes.size(), 0);
        m_Model.images.push_back(img);
        tinygltf::Texture tex;
        tex.source = static_cast<int>(m_Model.images.size() - 1);
        m_Model.textures.push_back(tex);
        textureIndex = static_cast<int>(m_Model.textures.size() - 1);
        m_Images[relPath] = textureIndex;
        return true;
    }

    // The material's number is its position in the model, and meshes refer to it by that number.
    // It is appended last, so a material whose image fails is not added.
    bool AddMaterial(simdjson::dom::element m, std::string* error) {
        tinygltf::Material mat;
        mat.name = StringOf(m, "name");
        std::vector<float> color = Floats(m, "color");
        // Channels that are not given stay 1 and the others are clamped: [0.5, 2, 0] becomes 0.5,
        // 1, 0, 1, opaque.
        std::vector<double> rgba{1, 1, 1, 1};
        for (size_t i = 0; i < color.size() && i < 4; ++i)
            rgba[i] = std::clamp(color[i], 0.0f, 1.0f);
        mat.pbrMetallicRoughness.baseColorFactor = rgba;
        // glTF assumes a metallic factor of 1 when none is written, so 0 has to be set explicitly.
        mat.pbrMetallicRoughness.metallicFactor = 0.0;
        // Settings without a core glTF field travel in extras: the shader name, the queue, the
        // named texture slots and free-form properties.
        tinygltf::Value::Object extras;
        extras["shader"] = tinygltf::Value(StringOf(m, "shader", "Standard"));
        const int64_t queue = IntOf(m, "renderQueue", 2000);
        extras["renderQueue"] = tinygltf::Value(static_cast<int>(queue));
        simdjson::dom::object textures;
        if (m["textures"].get_object().get(textures) == simdjson::SUCCESS) {
            tinygltf::Value::Object slots;
            for (auto field : textures) {
                std::string slot(field.key);
                tinygltf::Value::Object s;
                std::string image = StringOf(field.value, "image");
                // A slot without an image is still written, so an offset or scale given alone is
                // not lost.
                if (!image.empty()) {
                    int texIndex = -1;
                    if (!AddImage(image, texIndex, error)) return false;
                    s["texture"] = tinygltf::Value(texIndex);
                    // This slot doubles as the standard base color texture, so readers that ignore
                    // extras can still find it.
                    if (slot == "_MainTex")
                        mat.pbrMetallicRoughness.baseColorTexture.index = texIndex;
                }
                for (const char* key : {"offset", "scale"}) {
                    std::vector<float> v = Floats(field.value, key);
                    // Both numbers are needed; with fewer the key is left out, and further ones
                    // are ignored.
                    if (v.size() >= 2)
                        s[key] = tinygltf::Value(
                            tinygltf::Value::Array{tinygltf::Value(static_cast<double>(v[0])),
                                                   tinygltf::Value(static_cast<double>(v[1]))});
                }
                slots[slot] = tinygltf::Value(std::move(s));
            }
            extras["textures"] = tinygltf::Value(std::move(slots));
        }
        simdjson::dom::element props;
        if (m["properties"].get(props) == simdjson::SUCCESS) extras["properties"] = ToValue(props);
        mat.extras = tinygltf::Value(std::move(extras));
        m_Model.materials.push_back(mat);
        return true;
    }

    // A mesh from inline streams (engine coordinates, clockwise triangles) or a named shape.
    bool AddMesh(simdjson::dom::element m, const std::string& name, int& meshIndex,
                 std::string* error) {
        // Kept local until every primitive has passed its checks, so the model never receives a
        // half-built mesh.
        tinygltf::Mesh mesh;
        mesh.name = name;
        std::vector<simdjson::dom::element> prims;
        simdjson::dom::array arr;
        // Without a "primitives" list the mesh object itself serves as the only primitive, so both
        // layouts share the loop below.
        if (m["primitives"].get_array().get(arr) == simdjson::SUCCESS) {
            for (auto p : arr) prims.push_back(p);
        } else {
            prims.push_back(m);
        }
        for (simdjson::dom::element p : prims) {
            std::vector<float> pos, nrm, uv, col;
            std::vector<uint32_t> idx;
            std::string shape = StringOf(p, "shape");
            if (shape == "cube") {
                // Cube fills positions, normals, uvs and indices in engine coordinates too, so its
                // output passes through the same checks and conversion as inline streams.
                Cube(Vector3(p, "size", Vec3(1)), pos, nrm, uv, idx);
            } else if (!shape.empty()) {
                *error = "unknown shape " + shape;
                return false;
            } else {
                pos = Floats(p, "positions");
                nrm = Floats(p, "normals");
                uv = Floats(p, "uvs");
                col = Floats(p, "colors");
                for (float f : Floats(p, "indices")) idx.push_back(static_cast<uint32_t>(f));
            }
            const size_t n = pos.size() / 3;
            // Fewer than three numbers give n == 0, and a remainder means an incomplete vertex.
            // Everything below relies on n being at least 1.
            if (n == 0 || pos.size() % 3) {
                *error = "mesh " + name + ": positions must be a non-empty list of x, y, z";
                return false;
            }
            // Each optional stream is either absent or complete: 4 vertices need 12 normal, 8 uv
            // and 16 color values.
            if ((!nrm.empty() && nrm.size() != n * 3) || (!uv.empty() && uv.size() != n * 2) ||
                (!col.empty() && col.size() != n * 4)) {
                *error = "mesh " + name + ": stream lengths differ from the vertex count";
                return false;
            }
            // Without indices, every three vertices in sequence form a triangle. The next check
            // applies to this list as well, so 4 vertices without indices are refused.
            if (idx.empty())
                for (size_t i = 0; i < n; ++i) idx.push_back(static_cast<uint32_t>(i));
            if (idx.size() % 3) {
                *error = "mesh " + name + ": index count is not a multiple of 3";
                return false;
            }
            // The indices have to be valid before they are stored, since a reader would use them
            // to look up vertices directly.
            for (uint32_t i : idx)
                if (i >= n) {
                    *error = "mesh " + name + ": index out of range";
                    return false;
                }
            // Engine to glTF: mirror X and swap two corners of every triangle.
            for (size_t i = 0; i < pos.size(); i += 3) pos[i] = -pos[i];
            for (size_t i = 0; i + 2 < nrm.size(); i += 3) {
                Vec3 v = glm::normalize(Vec3(-nrm[i], nrm[i + 1], nrm[i + 2]));
                // Normalizing a zero vector yields NaN, which must not reach the file, so such a
                // normal becomes straight up.
                if (!std::isfinite(v.x)) v = Vec3(0, 1, 0);
                nrm[i] = v.x, nrm[i + 1] = v.y, nrm[i + 2] = v.z;
            }
            // Mirroring alone would leave each triangle facing away from its mirrored normal.
            // Exchanging the last two corners, (0, 1, 2) to (0, 2, 1), turns it back.
            for (size_t i = 0; i < idx.size(); i += 3) std::swap(idx[i + 1], idx[i + 2]);
            for (float& c : col) c = std::clamp(c, 0.0f, 1.0f);
            tinygltf::Primitive prim;
            prim.mode = TINYGLTF_MODE_TRIANGLES;
            // glTF requires bounds for positions. They are computed here, after the mirroring, so
            // that they describe the stored values: x from 1 to 3 in the engine is -3 to -1 in the
            // file.
            prim.attributes["POSITION"] = AddFloatAccessor(pos, 3, true);
            if (!nrm.empty()) prim.attributes["NORMAL"] = AddFloatAccessor(nrm, 3, false);
            if (!uv.empty()) prim.attributes["TEXCOORD_0"] = AddFloatAccessor(uv, 2, false);
            if (!col.empty()) prim.attributes["COLOR_0"] = AddFloatAccessor(col, 4, false);
            prim.indices = AddIndexAccessor(idx);
            int64_t material = -1;
            // Without an integer "material" the primitive keeps tinygltf's default of -1, meaning
            // none. The sign is tested before the cast, which would turn a negative number into a
            // huge index.
            if (p["material"].get_int64().get(material) == simdjson::SUCCESS) {
                if (material < 0 || static_cast<size_t>(material) >= m_Model.materials.size()) {
                    *error = "mesh " + name + ": material " + std::to_string(material) +
                             " does not exist";
                    return false;
                }
                prim.material = static_cast<int>(material);
            }
            mesh.primitives.push_back(prim);
        }
        m_Model.meshes.push_back(mesh);
        meshIndex = static_cast<int>(m_Model.meshes.size() - 1);
        return true;
    }

    // Adds the node after its whole subtree, because the parent must list its children's indices.
    // A root with two leaf children therefore gets index 2 in an empty model, not 0. The root has
    // depth 0 and depth 100 is still accepted, so 101 levels fit.
    bool AddNode(simdjson::dom::element n, int depth, int& nodeIndex, std::string* error) {
        if (depth > 100) {
            *error = "node hierarchy too deep";
            return false;
        }
        tinygltf::Node node;
        node.name = StringOf(n, "name", "Node");
        Vec3 p = Vector3(n, "position", Vec3(0));
        Vec3 e = Vector3(n, "rotation", Vec3(0));
        Vec3 s = Vector3(n, "scale", Vec3(1));
        // Mirroring X negates the x of a position. Values equal to glTF's own defaults are left
        // out of the node, here and for rotation and scale below.
        if (p != Vec3(0)) node.translation = {-p.x, p.y, p.z};
        if (e != Vec3(0)) {
            Quat q = glm::normalize(Rotation::FromEuler(e));
            // The same mirroring keeps a turn about X and reverses turns about Y and Z: (0, 0.707,
            // 0, 0.707) becomes (0, -0.707, 0, 0.707). Scale has no direction, so it stays
            // unchanged.
            node.rotation = {q.x, -q.y, -q.z, q.w};
        }
        if (s != Vec3(1)) node.scale = {s.x, s.y, s.z};
        tinygltf::Value::Object extras;
        extras["active"] = tinygltf::Value(BoolOf(n, "active", true));
        const int64_t layer = IntOf(n, "layer", 0);
        extras["layer"] = tinygltf::Value(static_cast<int>(layer));
        extras["tag"] = tinygltf::Value(StringOf(n, "tag", "Untagged"));
        simdjson::dom::element comps;
        if (n["components"].get(comps) == simdjson::SUCCESS) {
            // Most fields fall back to a default when their type is wrong, but components of the
            // wrong type, null included, stop the build.
            if (!comps.is_array()) {
                *error = "node " + node.name + ": components must be a list";
                return false;
            }
            extras["components"] = ToValue(comps);
        }
        node.extras = tinygltf::Value(std::move(extras));
        simdjson::dom::element mesh;
        if (n["mesh"].get(mesh) == simdjson::SUCCESS) {
            // Writes the index straight into the node; a node without "mesh" keeps tinygltf's -1.
            // Each node with a mesh gets its own, even when two descriptions are equal.
            if (!AddMesh(mesh, node.name, node.mesh, error)) return false;
        }
        simdjson::dom::array children;
        std::vector<int> childIndices;
        if (n["children"].get_array().get(children) == simdjson::SUCCESS) {
            for (auto c : children) {
                int ci = -1;
                // The recursion appends to the model's node list and can move it in memory, so
                // this node stays a local variable until its children are done.
                if (!AddNode(c, depth + 1, ci, error)) return false;
                childIndices.push_back(ci);
            }
        }
        node.children = childIndices;
        m_Model.nodes.push_back(node);
        nodeIndex = static_cast<int>(m_Model.nodes.size() - 1);
        return true;
    }

private:
    // Appends 24 vertices and 36 indices. Corners are not shared between faces, because each face
    // needs its own normal and its own 0 to 1 uv range.
    static void Cube(Vec3 size, std::vector<float>& pos, std::vector<float>& nrm,
                     std::vector<float>& uv, std::vector<uint32_t>& idx) {
        // Each face: normal n and axes u, v with u x v = n, so (0,1,2) and (0,2,3) face out.
        const Vec3 faces[6][3] = {
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
            {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
            {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
        const Vec3 h = size * 0.5f;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& f : faces) {
            // Indices count from the first vertex of this face: the first face uses 0 to 3, and
            // the second adds 4, 5, 6 and 4, 6, 7.
            const auto base = static_cast<uint32_t>(pos.size() / 3);
            for (const auto& c : corners) {
                // For size (2, 4, 6), h is (1, 2, 3). The first corner (-1, -1) of the first face
                // is (1, -1, -1) before scaling and (1, -2, -3) after, with uv (0, 0).
                Vec3 p = (f[0] + f[1] * c[0] + f[2] * c[1]) * h;
                pos.insert(pos.end(), {p.x, p.y, p.z});
                nrm.insert(nrm.end(), {f[0].x, f[0].y, f[0].z});
                uv.insert(uv.end(), {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
            }
            idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }

    std::string m_BaseFolder;
    tinygltf::Model m_Model;
    std::map<std::string, int> m_Images;
};

// Shared last step of both glTF paths. It changes the model it is given, and glb is set only on
// success.
bool WriteGlb(tinygltf::Model& model, std::string& glb, std::string* error) {
    // A buffer of zero length is not valid glTF, so a model without binary data is written with no
    // buffer at all.
    if (model.buffers.size() == 1 && model.buffers[0].data.empty()) {
        model.buffers.clear();
    } else if (!model.buffers.empty()) {
        // The binary chunk of a GLB must be a multiple of 4 bytes long, so the end is padded as
        // the starts of the views were.
        auto& buf = model.buffers[0].data;
        while (buf.size() % 4) buf.push_back(0);
    }
    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    // The two flags turn pretty-printing off and binary GLB output on.
    if (!writer.WriteGltfSceneToStream(&model, out, false, true)) {
        *error = "glTF writing failed";
        return false;
    }
    glb = out.str();
    return true;
}

// Keeps the encoded bytes of every image as they are, so they are embedded unchanged.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
    // Copied because bytes is only lent for the call. RepackGltf later takes these bytes from the
    // image and moves them into the buffer.
    image->image.assign(bytes, bytes + size);
    image->as_is = true;
    return true;
}

// A declared type wins, then the URI decides, so "Photo.JPG" gives image/jpeg. Whatever remains
// counts as PNG.
std::string MimeOf(const tinygltf::Image& img) {
    if (!img.mimeType.empty()) return img.mimeType;
    std::string uri = ToLowerAscii(img.uri);
    if (StartsWith(uri, "data:image/jpeg") || EndsWith(uri, ".jpg") || EndsWith(uri, ".jpeg"))
        return "image/jpeg";
    return "image/png";
}

// A glTF or GLB source, rewritten self-contained: one buffer holding every buffer and image,
// one scene named `assetName` (templates get a single root node).
bool RepackGltf(const fs::path& path, const std::string& assetName, const std::string& stem,
                bool isScene, std::string& glb, std::string* error) {
    tinygltf::TinyGLTF loader;
    // Has to be set before loading, or tinygltf would use its own image loader and the encoded
    // bytes would not be kept.
    loader.SetImageLoader(&KeepImageBytes, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    const bool binary = ToLowerAscii(path.extension().string()) == ".glb";
    bool ok = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, path.string())
                     : loader.LoadASCIIFromFile(&model, &err, &warn, path.string());
    if (!ok) {
        *error = path.string() + ": " + err;
        return false;
    }
    // Merge every buffer into the first.
    std::vector<unsigned char> merged;
    // Start of each old buffer inside the merged one, by old index. Buffers of 10 and 8 bytes
    // start at 0 and 12, so a view at offset 4 of buffer 1 moves to offset 16.
    std::vector<size_t> offsets;
    for (auto& b : model.buffers) {
        while (merged.size() % 4) merged.push_back(0);
        offsets.push_back(merged.size());
        merged.insert(merged.end(), b.data.begin(), b.data.end());
    }
    for (auto& bv : model.bufferViews) {
        if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= offsets.size()) {
            *error = path.string() + ": buffer view without buffer";
            return false;
        }
        // The old buffer number selects the offset, so it must be read before the next line resets
        // it.
        bv.byteOffset += offsets[bv.buffer];
        bv.buffer = 0;
    }
    model.buffers.clear();
    model.buffers.emplace_back();
    model.buffers[0].data = std::move(merged);
    for (auto& img : model.images) {
        // An image already in a buffer view was merged above, so only its loaded copy is dropped.
        // Images from files or data URIs are appended below as new views.
        if (img.bufferView >= 0) {
            img.image.clear();
            img.uri.clear();
            continue;
        }
        auto& buf = model.buffers[0].data;
        while (buf.size() % 4) buf.push_back(0);
        tinygltf::BufferView bv;
        bv.buffer = 0;
        bv.byteOffset = buf.size();
        bv.byteLength = img.image.size();
        buf.insert(buf.end(), img.image.begin(), img.image.end());
        model.bufferViews.push_back(bv);
        img.bufferView = static_cast<int>(model.bufferViews.size() - 1);
        // Must come before the URI is cleared, as MimeOf may need it. An image stored in a buffer
        // view has to state its type.
        img.mimeType = MimeOf(img);
        img.uri.clear();
        img.image.clear();
    }
    // A file that names no default scene has -1 here, and its first scene is used.
    const int sceneIndex = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (model.scenes.empty() || static_cast<size_t>(sceneIndex) >= model.scenes.size()) {
        *error = path.string() + ": no scene";
        return false;
    }
    // A copy, because the model's scene list is replaced below.
    tinygltf::Scene scene = model.scenes[sceneIndex];
    // No root, or several, are gathered under a new node named after the file. It is appended at
    // the end so that existing node indices stay valid: with 6 nodes and roots 0 and 3, node 6
    // gets children 0 and 3 and becomes the root.
    if (!isScene && scene.nodes.size() != 1) {
        tinygltf::Node wrapper;
        wrapper.name = stem;
        wrapper.children = scene.nodes;
        model.nodes.push_back(wrapper);
        scene.nodes = {static_cast<int>(model.nodes.size() - 1)};
    }
    scene.name = assetName;
    // Only the chosen scene is kept, which is why the default index becomes 0.
    model.scenes = {scene};
    model.defaultScene = 0;
    model.asset.generator = GENERATOR;
    return WriteGlb(model, glb, error);
}

// One input file. rel is its path below the source folder, used for sorting and messages; stem is
// the file name without its suffix, in its original case.
struct Source {
    fs::path path;
    std::string rel;
    // Has no value until Classify returns true, so it must not be read before.
    enum Kind { Template, Scene, Text, Bytes, Gltf, GltfScene } kind;
    std::string stem;
};

// Compares without regard to case, so suffix must be given in lower case. The stem keeps its
// spelling: "Hero.Prefab.JSON" gives "Hero". A name that is nothing but the suffix does not match,
// and stem is then left alone.
bool HasSuffix(const std::string& name, const std::string& suffix, std::string& stem) {
    if (name.size() <= suffix.size() || !EndsWith(ToLowerAscii(name), suffix)) return false;
    stem = name.substr(0, name.size() - suffix.size());
    return true;
}

// Returns false for names starting with a dot and for unlisted types, which PackFolder passes over
// without an error. Image files are among them; they enter an archive only through a material that
// names them.
bool Classify(const fs::path& path, Source& s) {
    const std::string name = path.filename().string();
    if (name.empty() || name[0] == '.') return false;
    // Longer suffixes are tried before the shorter ones they end with. If ".glb" came first,
    // "Level.scene.glb" would become a template with the stem "Level.scene".
    if (HasSuffix(name, ".prefab.json", s.stem)) s.kind = Source::Template;
    else if (HasSuffix(name, ".scene.json", s.stem)) s.kind = Source::Scene;
    else if (HasSuffix(name, ".scene.glb", s.stem) || HasSuffix(name, ".scene.gltf", s.stem))
        s.kind = Source::GltfScene;
    else if (HasSuffix(name, ".glb", s.stem) || HasSuffix(name, ".gltf", s.stem))
        s.kind = Source::Gltf;
    else if (HasSuffix(name, ".json", s.stem) || HasSuffix(name, ".txt", s.stem))
        s.kind = Source::Text;
    else if (HasSuffix(name, ".ttf", s.stem) || HasSuffix(name, ".ttc", s.stem) ||
             HasSuffix(name, ".otf", s.stem))
        s.kind = Source::Bytes;
    else return false;
    return true;
}

// The archive suffix of each kind of source.
const char* SuffixOf(Source::Kind kind) {
    // Several kinds share a suffix, so Level.scene.json and Level.scene.glb both lead to
    // level.orvex, which PackFolder reports as a collision.
    switch (kind) {
    case Source::Scene:
    case Source::GltfScene: return ".orvex";
    case Source::Text: return ".json";
    case Source::Bytes: return ".bytes";
    case Source::Template:
    case Source::Gltf: break;
    }
    return ".prefab";
}

} // namespace

// The description's dependencies are appended to the caller's list, which is not cleared first and
// may be partly filled after a failure. glb is set only when the whole build succeeds.
bool BuildArchiveFromDescription(const std::string& json, const std::string& assetName,
                                 bool isScene, const std::string& baseFolder, std::string& glb,
                                 std::vector<std::string>& dependencies, std::string* error) {
    // The parser owns the parsed document, so it must outlive every element used below.
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (auto e = parser.parse(json).get(doc); e) {
        *error = std::string("not valid JSON: ") + simdjson::error_message(e);
        return false;
    }
    if (!doc.is_object()) {
        *error = "a description must be a JSON object";
        return false;
    }
    GltfBuilder b(baseFolder);
    simdjson::dom::array arr;
    if (doc["dependencies"].get_array().get(arr) == simdjson::SUCCESS)
        for (auto d : arr) {
            std::string_view s;
            // Entries that are not strings are skipped.
            if (d.get_string().get(s) == simdjson::SUCCESS) dependencies.emplace_back(s);
        }
    // Comes before the nodes, whose meshes refer to materials by number. An entry that is not an
    // object still adds a default material, so later numbers do not shift.
    if (doc["materials"].get_array().get(arr) == simdjson::SUCCESS)
        for (auto m : arr)
            if (!b.AddMaterial(m, error)) return false;
    tinygltf::Scene scene;
    scene.name = assetName;
    // A scene may have any number of top-level nodes, even none, while a template has exactly one
    // root.
    if (isScene) {
        if (doc["nodes"].get_array().get(arr) != simdjson::SUCCESS) {
            *error = "a scene description needs a list \"nodes\"";
            return false;
        }
        for (auto n : arr) {
            int index = -1;
            if (!b.AddNode(n, 0, index, error)) return false;
            // Only top-level nodes are listed here; their descendants are reached through each
            // node's children.
            scene.nodes.push_back(index);
        }
    } else {
        simdjson::dom::element root;
        if (doc["root"].get(root) != simdjson::SUCCESS || !root.is_object()) {
            *error = "a template description needs an object \"root\"";
            return false;
        }
        int index = -1;
        if (!b.AddNode(root, 0, index, error)) return false;
        scene.nodes.push_back(index);
    }
    b.Model().scenes.push_back(scene);
    b.Model().defaultScene = 0;
    return WriteGlb(b.Model(), glb, error);
}

// Output names are flat: subfolders of the source are searched, but they do not become part of an
// archive's name.
PackResult PackFolder(const std::string& sourceFolder, const std::string& outFolder,
                      const PackOptions& options) {
    PackResult result;
    // Returns a copy of the result as it stands, so after a failed write it still lists the
    // archives already written.
    auto fail = [&](std::string text) {
        result.ok = false;
        result.error = std::move(text);
        return result;
    };
    std::error_code ec;
    if (!fs::is_directory(sourceFolder, ec))
        return fail("source folder not found: " + sourceFolder);

    std::vector<Source> sources;
    // The error_code forms keep the listing from throwing. A failure to open or advance ends the
    // loop and is reported just after it.
    for (auto it = fs::recursive_directory_iterator(sourceFolder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        Source s;
        s.path = it->path();
        // Forward slashes on every platform keep the sort order and the messages the same.
        s.rel = fs::relative(it->path(), sourceFolder, ec).generic_string();
        if (Classify(s.path, s)) sources.push_back(std::move(s));
    }
    if (ec) return fail("cannot list " + sourceFolder + ": " + ec.message());
    // Directory order differs between file systems; the output must not.
    std::sort(sources.begin(), sources.end(),
              [](const Source& a, const Source& b) { return a.rel < b.rel; });

    struct Output {
        std::string name;
        std::string bytes;
        std::vector<std::string> deps;
        std::string rel;
    };
    // Ordered by archive name, which also fixes the order of hashing, writing and the returned
    // list.
    std::map<std::string, Output> outputs;
    for (const Source& s : sources) {
        const std::string lower = ToLowerAscii(s.stem);
        const bool scene = s.kind == Source::Scene || s.kind == Source::GltfScene;
        // Names are lower case throughout, so "a/Hero.glb" and "b/hero.prefab.json" both become
        // hero.prefab and the second is refused.
        const std::string name = lower + SuffixOf(s.kind);
        if (!IsValidArchiveName(name)) return fail(s.rel + ": invalid archive name " + name);
        if (auto it = outputs.find(name); it != outputs.end())
            return fail("archive name " + name + " of " + s.rel + " collides with " +
                        it->second.rel);
        Output o;
        o.name = name;
        o.rel = s.rel;
        std::string error;
        if (s.kind == Source::Text || s.kind == Source::Bytes) {
            // Texts and binary files (fonts) are archived as they are.
            if (!ReadWhole(s.path, o.bytes, &error)) return fail(error);
        } else if (s.kind == Source::Gltf || s.kind == Source::GltfScene) {
            // A scene keeps the spelling of its file, so Level.scene.glb holds scene "Level". A
            // template is named after its archive: Hero.glb holds "hero.prefab".
            if (!RepackGltf(s.path, scene ? s.stem : name, s.stem, scene, o.bytes, &error))
                return fail(error);
        } else {
            std::string json;
            if (!ReadWhole(s.path, json, &error)) return fail(error);
            // Image paths are relative to the description's own folder, not to the source root,
            // and must stay within it.
            if (!BuildArchiveFromDescription(json, scene ? s.stem : name, scene,
                                             s.path.parent_path().string(), o.bytes, o.deps,
                                             &error))
                return fail(s.rel + ": " + error);
        }
        outputs.emplace(name, std::move(o));
    }

    Manifest manifest;
    for (auto& [name, o] : outputs) {
        ManifestEntry e;
        // Hash and size are taken from the same bytes that are written below, so the manifest
        // matches the files.
        e.hash = Sha256Hex(o.bytes);
        e.size = o.bytes.size();
        e.dependencies = o.deps;
        // std::unique removes only neighbouring duplicates, so the list is sorted first: b, a, b
        // becomes a, b.
        std::sort(e.dependencies.begin(), e.dependencies.end());
        e.dependencies.erase(std::unique(e.dependencies.begin(), e.dependencies.end()),
                             e.dependencies.end());
        manifest.Set(name, std::move(e));
    }
    for (auto& [name, o] : outputs) {
        std::string error;
        // Needs every entry in place, since a dependency may name an archive that sorts later.
        // Only success or failure matters here, and a failure comes before anything is written.
        if (!manifest.LoadOrder(name, &error)) return fail(o.rel + ": " + error);
    }

    fs::create_directories(outFolder, ec);
    // Tests the outcome instead of the call above, so a folder that already exists is accepted.
    if (!fs::is_directory(outFolder, ec)) return fail("cannot create " + outFolder);
    for (auto& [name, o] : outputs) {
        std::string error;
        // Replaces archives of the same name and leaves other files in the folder alone. After a
        // failure, the archives written so far remain.
        if (!WriteWhole(fs::path(outFolder) / name, o.bytes, &error)) return fail(error);
        if (options.progress)
            options.progress(Format("{0} -> {1} ({2} bytes)", o.rel, name, o.bytes.size()));
        result.archives.push_back(name);
    }
    std::string error;
    // Written after all archives, so a failed archive write never leaves a new manifest that lists
    // it. The platform folder's name serves as the file name.
    if (!WriteWhole(fs::path(outFolder) / options.platformFolder, manifest.ToJson(), &error))
        return fail(error);
    if (options.progress)
        options.progress(
            Format("manifest {0} ({1} archives)", options.platformFolder, outputs.size()));
    // Moved only now, because ToJson above still needed the contents.
    result.manifest = std::move(manifest);
    result.ok = true;
    return result;
}

} // namespace orvex::tools
