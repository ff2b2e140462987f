/*
 * Turns the bytes of a GLB archive into textures, materials and meshes, then builds a node tree in
 * a World for each scene. ReadGltfArchive drives it: ParseGltf fills a GltfModel, images,
 * textures, materials and meshes are converted in that order because each step looks up the
 * results of an earlier one, and BuildNode recurses over the nodes last. The model holds views
 * into the caller's bytes, so those bytes must stay alive and unchanged for the whole call. Errors
 * travel as one string whose emptiness means success during parsing; a failed build destroys the
 * scene roots already created.
 */
#include <engine/archive/GltfArchive.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <simdjson.h>
#include <tiny_gltf.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace orvex {

// The archive is read in place: the GLB container is split into its JSON and binary chunks
// here, the JSON is parsed with simdjson into the few glTF objects the engine uses, and every
// accessor is converted straight from the binary chunk into the engine mesh's arrays. Nothing
// copies the binary chunk first, and no intermediate array sits between it and the mesh
// (a 20 MB template used to pass through three fresh buffers before reaching the mesh). Every
// buffer view and accessor range is checked against the bytes it points into before any read.

namespace {
constexpr const char* UNKNOWN_COMPONENT = "Unknown component type '{0}' on node {1} of {2} skipped";
constexpr const char* COMPONENT_SKIPPED = "Component {0} on node {1} of {2} skipped: {3}";

constexpr const char* EXTERNAL_REFUSED = "archives must be self-contained: external file refused";
// About 67 million elements. Together with the 32-bit limit on the stride in ViewAccessor it keeps
// count times stride below 2^58, so the product there cannot wrap 64 bits.
constexpr uint64_t MAX_ACCESSOR_COUNT = 1ull << 26;

constexpr uint32_t GLB_MAGIC = 0x46546C67; // "glTF"
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;
constexpr uint32_t CHUNK_BIN = 0x004E4942;

// The componentType codes of glTF accessors. ComponentSize and ReadComponent must both know a code
// before it can be used: a code without a size is refused by ViewAccessor.
constexpr int COMPONENT_BYTE = 5120;
constexpr int COMPONENT_UNSIGNED_BYTE = 5121;
constexpr int COMPONENT_SHORT = 5122;
constexpr int COMPONENT_UNSIGNED_SHORT = 5123;
constexpr int COMPONENT_UNSIGNED_INT = 5125;
constexpr int COMPONENT_FLOAT = 5126;
constexpr int MODE_TRIANGLES = 4;

// ---- the glTF objects the engine reads ------------------------------------------------------

struct GltfBufferView {
    // Kept as read from the file, -1 included. ViewAccessor and ReadImage check the index and the
    // byte range before they use a view.
    int buffer = -1;
    uint64_t byteOffset = 0;
    uint64_t byteLength = 0;
    // 0 means no stride was given; ViewAccessor then steps by the size of one element.
    uint64_t byteStride = 0;
};

struct GltfAccessor {
    // An accessor without a buffer view parses without error and is refused only when a mesh uses
    // it.
    int bufferView = -1;
    uint64_t byteOffset = 0;
    int componentType = 0;
    uint64_t count = 0;
    int components = 0; // 0 for a type the engine does not read (matrices)
    bool normalized = false;
    // Only the presence of the member is recorded. ViewAccessor refuses such an accessor, since
    // reading the base values alone would give wrong data without notice.
    bool sparse = false;
};

struct GltfPrimitive {
    // Attribute names with their accessor indices, in file order. The list is short, so Attribute
    // searches it linearly, and a repeated name resolves to its first entry.
    std::vector<std::pair<std::string, int>> attributes;
    int indices = -1;
    int material = -1;
    // A missing mode means triangles. An explicit -1 is accepted by the parser and treated as
    // triangles too, both in ReadMesh and in BuildNode.
    int mode = MODE_TRIANGLES;
    int Attribute(std::string_view name) const {
        for (const auto& [key, index] : attributes)
            if (key == name) return index;
        return -1;
    }
};

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;
};

struct GltfImage {
    std::string name;
    // Used only when uri is empty; ReadImage prefers a data URI when both are present.
    int bufferView = -1;
    std::string uri;
};

struct GltfMaterial {
    std::string name;
    // May hold fewer than four numbers or none; ToVec4 fills the rest from its default, which is
    // white here.
    std::vector<double> baseColorFactor;
    int baseColorTexture = -1;
    tinygltf::Value extras;
};

struct GltfNode {
    std::string name;
    int mesh = -1;
    std::vector<int> children;
    // Empty when absent. ApplyTransform uses a list only when it has exactly the expected length
    // (16, 3, 4 and 3) and otherwise leaves that part of the transform alone.
    std::vector<double> matrix, translation, rotation, scale;
    tinygltf::Value extras;
};

struct GltfScene {
    std::string name;
    std::vector<int> nodes;
};

struct GltfModel {
    // Parallel to decodedBuffers: entry i of both describes the same glTF buffer. A view points
    // either into the archive's bytes or into decodedBuffers[i], so neither may be changed while
    // the model is in use.
    std::vector<std::string_view> buffers;   // the bytes of each buffer (in the binary chunk)
    std::vector<std::string> decodedBuffers; // buffers given as data URIs, decoded
    std::vector<GltfBufferView> bufferViews;
    std::vector<GltfAccessor> accessors;
    std::vector<GltfMesh> meshes;
    std::vector<GltfImage> images;
    std::vector<int> textures; // image index of each texture
    std::vector<GltfMaterial> materials;
    std::vector<GltfNode> nodes;
    std::vector<GltfScene> scenes;
};

// ---- JSON helpers ---------------------------------------------------------------------------

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// A member that is present with the value null still counts as found, so a reader that expects a
// string or a number reports it as the wrong type instead of using the default. With a repeated
// key the first one is taken.
bool Member(const object& o, std::string_view key, element& out) {
    return o.at_key(key).get(out) == simdjson::SUCCESS;
}

// An integral number (written as an integer or as a whole double).
bool AsInteger(const element& e, int64_t& out) {
    switch (e.type()) {
    case element_type::INT64: out = e.get_int64().value_unsafe(); return true;
    case element_type::DOUBLE: {
        const double d = e.get_double().value_unsafe();
        // The bound lies just under 2^53, up to which a double holds every whole number exactly.
        // 3.0 is accepted as 3, while 3.5 and 1e16 are refused.
        if (d != std::floor(d) || std::fabs(d) > 9.0e15) return false;
        out = static_cast<int64_t>(d);
        return true;
    }
    default: return false; // strings, and unsigned values beyond int64
    }
}

// Integers above 2^53 are rounded to the nearest double.
bool AsNumber(const element& e, double& out) {
    switch (e.type()) {
    case element_type::INT64: out = double(e.get_int64().value_unsafe()); return true;
    case element_type::UINT64: out = double(e.get_uint64().value_unsafe()); return true;
    case element_type::DOUBLE: out = e.get_double().value_unsafe(); return true;
    default: return false;
    }
}

// tinygltf's value tree for extras, which the component readers take (integers that fit an
// int stay integers, as the packer wrote them).
tinygltf::Value ToValue(const element& e) {
    switch (e.type()) {
    case element_type::ARRAY: {
        tinygltf::Value::Array a;
        const array items = e.get_array().value_unsafe();
        for (element item : items) a.push_back(ToValue(item));
        return tinygltf::Value(std::move(a));
    }
    case element_type::OBJECT: {
        tinygltf::Value::Object o;
        const object fields = e.get_object().value_unsafe();
        // Assignment by key means the last of several equal keys wins.
        for (auto field : fields) o[std::string(field.key)] = ToValue(field.value);
        return tinygltf::Value(std::move(o));
    }
    case element_type::INT64: {
        const int64_t v = e.get_int64().value_unsafe();
        // An integer outside the 32-bit range becomes a double: 2147483647 stays an int,
        // 2147483648 does not.
        if (v >= INT32_MIN && v <= INT32_MAX) return tinygltf::Value(static_cast<int>(v));
        return tinygltf::Value(static_cast<double>(v));
    }
    case element_type::UINT64: return tinygltf::Value(double(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE: return tinygltf::Value(e.get_double().value_unsafe());
    case element_type::STRING: return tinygltf::Value(std::string(e.get_string().value_unsafe()));
    case element_type::BOOL: return tinygltf::Value(e.get_bool().value_unsafe());
    case element_type::NULL_VALUE: break;
    }
    // A JSON null becomes an empty Value, the same as extras that were never given.
    return tinygltf::Value();
}

// Reads the members of one glTF object, collecting the first error with where it was found.
class Fields {
public:
    // The error string is shared by all Fields of one parse and must not be null. A value that is
    // not an object sets it here, which turns every later read through this object into a no-op.
    Fields(const element& e, std::string where, std::string* error)
        : m_Where(std::move(where)), m_Error(error) {
        if (e.get_object().get(m_Object) != simdjson::SUCCESS) Fail("is not an object");
    }
    // False after any failure recorded in the shared string, including one from another Fields.
    // That is why callers can issue several reads in a row and test once at the end.
    bool Ok() const { return m_Error->empty(); }
    // Also false once an error is recorded, so it cannot by itself prove that a member is absent.
    bool Has(std::string_view key) const {
        element e;
        return Ok() && Member(m_Object, key, e);
    }
    // Leaves out untouched when the member is missing, so the struct's initial value serves as the
    // default. The upper limit depends on T: 3000000000 fits a uint64_t offset but is refused for
    // an int. The comparison is made unsigned after v > 0 is known, so a uint64_t maximum does not
    // turn negative.
    template <class T>
    void Int(std::string_view key, T& out, bool required = false, int64_t min = 0) {
        element e;
        if (!Find(key, e, required)) return;
        int64_t v = 0;
        if (!AsInteger(e, v) || v < min ||
            (v > 0 &&
             static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
            return Fail(std::string(key) + " is not a valid integer");
        out = static_cast<T>(v);
    }
    // An index into another list; -1 (as writers put for "none") is checked where it is used.
    void Index(std::string_view key, int& out, bool required = false) {
        Int(key, out, required, -1);
    }
    void Bool(std::string_view key, bool& out) {
        element e;
        if (!Find(key, e, false)) return;
        if (e.get_bool().get(out) != simdjson::SUCCESS) Fail(std::string(key) + " is not a bool");
    }
    void String(std::string_view key, std::string& out, bool required = false) {
        element e;
        if (!Find(key, e, required)) return;
        std::string_view s;
        if (e.get_string().get(s) != simdjson::SUCCESS)
            return Fail(std::string(key) + " is not a string");
        out.assign(s);
    }
    // Appends to out and does not clear it first; on a bad element the numbers before it remain,
    // which is harmless because the recorded error ends the parse.
    void Numbers(std::string_view key, std::vector<double>& out) {
        element e;
        if (!Find(key, e, false)) return;
        array a;
        if (e.get_array().get(a) != simdjson::SUCCESS)
            return Fail(std::string(key) + " is not an array");
        for (element item : a) {
            double d = 0;
            if (!AsNumber(item, d)) return Fail(std::string(key) + " holds a non-number");
            out.push_back(d);
        }
    }
    // Stricter than Index: -1 is refused here, since a child or root list has no use for an entry
    // meaning none. Upper bounds are checked in BuildNode.
    void Indices(std::string_view key, std::vector<int>& out) {
        element e;
        if (!Find(key, e, false)) return;
        array a;
        if (e.get_array().get(a) != simdjson::SUCCESS)
            return Fail(std::string(key) + " is not an array");
        for (element item : a) {
            int64_t v = 0;
            if (!AsInteger(item, v) || v < 0 || v > INT32_MAX)
                return Fail(std::string(key) + " holds an invalid index");
            out.push_back(static_cast<int>(v));
        }
    }
    void Extras(tinygltf::Value& out) {
        element e;
        if (Find("extras", e, false)) out = ToValue(e);
    }
    // A member object (pbrMetallicRoughness, a texture reference); invalid when missing.
    bool Object(std::string_view key, element& out) { return Find(key, out, false); }
    // Keeps the first failure, the one closest to the cause; later ones are dropped. The text is
    // prefixed with the position, as in "nodes[3]: mesh is not a valid integer".
    void Fail(const std::string& text) {
        if (m_Error->empty()) *m_Error = m_Where + ": " + text;
    }

private:
    // Every typed read passes through here. False covers three cases: an earlier error, a missing
    // optional member, and a missing required one, of which only the last records a new error.
    bool Find(std::string_view key, element& e, bool required) {
        if (!Ok()) return false;
        if (Member(m_Object, key, e)) return true;
        if (required) Fail("has no " + std::string(key));
        return false;
    }
    object m_Object;
    std::string m_Where;
    std::string* m_Error;
};

// Calls read(element, where) for each element of a top-level array; a missing array is empty.
template <class F>
void ForEachOf(const object& root, std::string_view key, std::string* error, F&& read) {
    element e;
    // The error test lets ParseGltf call this for one list after another without checking between
    // them: after the first failure the remaining calls do nothing.
    if (!error->empty() || !Member(root, key, e)) return;
    array a;
    if (e.get_array().get(a) != simdjson::SUCCESS) {
        *error = std::string(key) + " is not an array";
        return;
    }
    size_t i = 0;
    for (element item : a) {
        if (!error->empty()) return;
        read(item, std::string(key) + "[" + std::to_string(i++) + "]");
    }
}

int ComponentCount(std::string_view type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    // Matrix types and unknown names parse without error and fail in ViewAccessor only if a mesh
    // uses them.
    return 0;
}

bool IsDataUri(std::string_view uri) { return uri.substr(0, 5) == "data:"; }

// The bytes of a base64 data URI ("data:<type>;base64,<data>"); false for any other URI.
bool DecodeDataUri(std::string_view uri, std::string& out) {
    const size_t comma = uri.find(',');
    if (!IsDataUri(uri) || comma == std::string_view::npos ||
        uri.substr(0, comma).find(";base64") == std::string_view::npos)
        return false;
    // Plain base64 alphabet only. White space, line breaks and the URL variants '-' and '_' give
    // -1 and fail the whole URI.
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    out.clear();
    // An estimate to avoid regrowth; the string still grows by itself when the data is not a
    // multiple of four characters.
    out.reserve((uri.size() - comma) / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : uri.substr(comma + 1)) {
        if (c == '=') break;
        const int v = value(c);
        if (v < 0) return false;
        // Each character adds six bits, and a byte is emitted as soon as eight are present. For
        // "TQ==" the values 19 and 16 give 12 bits, the top eight are 0x4D ('M'), and the
        // remaining four are dropped at '='. Bits already emitted stay in acc until they shift out
        // of the top, which the mask with 0xFF makes harmless.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

// Splits the GLB container and parses its JSON chunk into model. Buffers without a URI are
// the binary chunk; a data URI is decoded; any other URI names a file outside the archive and
// is refused.
bool ParseGltf(std::string_view bytes, GltfModel& model, std::string* error) {
    // Copies the four bytes because a header need not be aligned in memory. It does no bounds
    // check: each caller must already know that at + 4 lies within bytes.
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // 12 bytes of file header plus the 8-byte header of the first chunk. The reads at offsets 4 to
    // 16 below depend on this. The magic itself has been compared by ReadGltfArchive.
    if (bytes.size() < 20) return *error = "file too short for a GLB header", false;
    if (u32(4) != 2) return *error = "unsupported GLB version " + std::to_string(u32(4)), false;
    const uint64_t total = u32(8);
    // The file may be longer than the length it states, and the excess is cut off below. The lower
    // limit of 20 keeps total - 20 from wrapping when the JSON length is checked.
    if (total > bytes.size() || total < 20)
        return *error = "GLB length " + std::to_string(total) + " does not match the file", false;
    bytes = bytes.substr(0, total);
    const uint64_t jsonLength = u32(12);
    if (u32(16) != CHUNK_JSON) return *error = "first GLB chunk is not JSON", false;
    if (jsonLength > total - 20) return *error = "JSON chunk exceeds the file", false;
    const std::string_view json = bytes.substr(20, jsonLength);
    std::string_view bin;
    bool hasBin = false;
    // The chunks after the JSON chunk start on a 4-byte boundary; the first binary one holds
    // the buffer, unknown ones are skipped.
    uint64_t at = (20 + jsonLength + 3) & ~uint64_t(3);
    // At least a whole chunk header must remain; this also keeps total - at - 8 from wrapping. For
    // a JSON chunk of 101 bytes the first chunk after it is looked for at 121 rounded up to 124.
    // Fewer than eight leftover bytes are ignored.
    while (at + 8 <= total) {
        const uint64_t length = u32(at);
        const uint32_t type = u32(at + 4);
        if (length > total - at - 8) return *error = "binary chunk exceeds the file", false;
        if (type == CHUNK_BIN && !hasBin) {
            bin = bytes.substr(at + 8, length);
            hasBin = true;
        }
        at = (at + 8 + length + 3) & ~uint64_t(3);
    }

    // The parsed elements refer to memory owned by this parser, so it must live until the last
    // list is read. Everything that goes into model is copied out, which lets the model outlive
    // it.
    simdjson::dom::parser parser;
    element doc;
    if (auto err = parser.parse(json.data(), json.size()).get(doc)) {
        *error = std::string("JSON: ") + simdjson::error_message(err);
        return false;
    }
    object root;
    if (doc.get_object().get(root) != simdjson::SUCCESS)
        return *error = "JSON is not an object", false;
    {
        // The version only has to be present and a string; its value is not compared with
        // anything.
        element asset;
        std::string version;
        if (!Member(root, "asset", asset)) return *error = "no asset object", false;
        Fields f(asset, "asset", error);
        f.String("version", version, true);
        if (!f.Ok()) return false;
    }

    ForEachOf(root, "buffers", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        uint64_t byteLength = 0;
        std::string uri;
        f.Int("byteLength", byteLength, true);
        f.String("uri", uri);
        if (!f.Ok()) return;
        if (uri.empty()) {
            if (!hasBin) return f.Fail("GLB has no binary chunk");
            // The chunk may be longer than the buffer, as it is when padded to four bytes; the
            // view is cut to byteLength so that later range checks use the stated size.
            if (byteLength > bin.size())
                return f.Fail("byteLength exceeds the binary chunk of " +
                              std::to_string(bin.size()) + " bytes");
            model.buffers.push_back(bin.substr(0, byteLength));
            // An empty entry keeps the two lists in step, and tells the loop below to leave this
            // buffer's view alone.
            model.decodedBuffers.emplace_back();
        } else if (IsDataUri(uri)) {
            std::string data;
            if (!DecodeDataUri(uri, data) || data.size() < byteLength)
                return f.Fail("invalid data URI");
            // Drops decoded bytes beyond the stated length; a shorter result was refused above.
            data.resize(byteLength);
            model.decodedBuffers.push_back(std::move(data));
            // A placeholder for the view. Taking it now would be wrong: when decodedBuffers grows
            // its strings move, and a short string keeps its characters inside the object itself.
            model.buffers.emplace_back();
        } else {
            *error = std::string(EXTERNAL_REFUSED) + ": " + uri;
        }
    });
    // Views into decoded buffers are taken once the list no longer grows.
    for (size_t i = 0; i < model.buffers.size(); ++i)
        if (!model.decodedBuffers[i].empty()) model.buffers[i] = model.decodedBuffers[i];

    ForEachOf(root, "bufferViews", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        GltfBufferView v;
        // Required, but may still be -1 or too large. No cross-reference between lists is checked
        // during parsing, so the order of the lists in the file does not matter.
        f.Index("buffer", v.buffer, true);
        f.Int("byteOffset", v.byteOffset);
        f.Int("byteLength", v.byteLength, true);
        f.Int("byteStride", v.byteStride);
        model.bufferViews.push_back(v);
    });
    ForEachOf(root, "accessors", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        GltfAccessor a;
        std::string type;
        f.Index("bufferView", a.bufferView);
        f.Int("byteOffset", a.byteOffset);
        f.Int("componentType", a.componentType, true);
        f.Int("count", a.count, true);
        f.String("type", type, true);
        f.Bool("normalized", a.normalized);
        a.sparse = f.Has("sparse");
        a.components = ComponentCount(type);
        model.accessors.push_back(a);
    });
    ForEachOf(root, "meshes", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        GltfMesh mesh;
        f.String("name", mesh.name);
        element prims;
        // A mesh without primitives is kept as an empty one, so the indices by which nodes refer
        // to later meshes do not shift.
        if (f.Ok() && f.Object("primitives", prims)) {
            array list;
            if (prims.get_array().get(list) != simdjson::SUCCESS)
                return f.Fail("primitives is not an array");
            size_t i = 0;
            for (element pe : list) {
                Fields p(pe, where + ".primitives[" + std::to_string(i++) + "]", error);
                GltfPrimitive prim;
                p.Index("indices", prim.indices);
                p.Index("material", prim.material);
                p.Int("mode", prim.mode, false, -1);
                element attrs;
                if (p.Ok() && p.Object("attributes", attrs)) {
                    object o;
                    if (attrs.get_object().get(o) != simdjson::SUCCESS)
                        return p.Fail("attributes is not an object");
                    // Every attribute is stored, even those ReadMesh does not look for, and each
                    // value must be a non-negative integer.
                    for (auto field : o) {
                        int64_t index = 0;
                        if (!AsInteger(field.value, index) || index < 0 || index > INT32_MAX)
                            return p.Fail("attribute " + std::string(field.key) +
                                          " is not a valid index");
                        prim.attributes.emplace_back(std::string(field.key),
                                                     static_cast<int>(index));
                    }
                }
                // Leaves before the mesh is added; the recorded error makes ParseGltf return false
                // anyway.
                if (!p.Ok()) return;
                mesh.primitives.push_back(std::move(prim));
            }
        }
        model.meshes.push_back(std::move(mesh));
    });
    ForEachOf(root, "images", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        GltfImage img;
        f.String("name", img.name);
        f.Index("bufferView", img.bufferView);
        f.String("uri", img.uri);
        // Refused while parsing, so no archive with an outside reference gets as far as decoding
        // an image or creating a node.
        if (f.Ok() && !img.uri.empty() && !IsDataUri(img.uri))
            *error = std::string(EXTERNAL_REFUSED) + ": " + img.uri;
        model.images.push_back(std::move(img));
    });
    ForEachOf(root, "textures", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        // A texture without a source keeps its place in the list and later becomes a null texture,
        // so material indices stay right.
        int source = -1;
        f.Index("source", source);
        model.textures.push_back(source);
    });
    ForEachOf(root, "materials", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        GltfMaterial m;
        f.String("name", m.name);
        f.Extras(m.extras);
        element pbr;
        if (f.Ok() && f.Object("pbrMetallicRoughness", pbr)) {
            Fields p(pbr, where + ".pbrMetallicRoughness", error);
            p.Numbers("baseColorFactor", m.baseColorFactor);
            element tex;
            if (p.Ok() && p.Object("baseColorTexture", tex)) {
                Fields t(tex, where + ".baseColorTexture", error);
                t.Index("index", m.baseColorTexture, true);
            }
        }
        model.materials.push_back(std::move(m));
    });
    ForEachOf(root, "nodes", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        GltfNode n;
        f.String("name", n.name);
        f.Index("mesh", n.mesh);
        f.Indices("children", n.children);
        f.Numbers("matrix", n.matrix);
        f.Numbers("translation", n.translation);
        f.Numbers("rotation", n.rotation);
        f.Numbers("scale", n.scale);
        f.Extras(n.extras);
        model.nodes.push_back(std::move(n));
    });
    ForEachOf(root, "scenes", error, [&](const element& e, const std::string& where) {
        Fields f(e, where, error);
        GltfScene s;
        f.String("name", s.name);
        f.Indices("nodes", s.nodes);
        model.scenes.push_back(std::move(s));
    });
    return error->empty();
}

// ---- accessors ------------------------------------------------------------------------------

// glTF is right-handed, the engine left-handed; mirroring X converts both ways.
Vec3 MirrorX(const Vec3& v) { return Vec3(-v.x, v.y, v.z); }
// Mirroring X keeps a rotation about X and reverses those about Y and Z. A quarter turn about Y,
// (w 0.707, y 0.707), becomes (w 0.707, y -0.707), the same turn the other way.
Quat MirrorX(const Quat& q) { return Quat(q.w, q.x, -q.y, -q.z); }

// A typed, bounds-checked view of one accessor's elements.
struct AccessorView {
    // Points into the model's buffer, at the first element. Valid only as long as the model;
    // elements start stride bytes apart and need not be aligned, so they are read with memcpy.
    const unsigned char* base = nullptr;
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
};

int ComponentSize(int componentType) {
    switch (componentType) {
    case COMPONENT_BYTE:
    case COMPONENT_UNSIGNED_BYTE: return 1;
    case COMPONENT_SHORT:
    case COMPONENT_UNSIGNED_SHORT: return 2;
    case COMPONENT_UNSIGNED_INT:
    case COMPONENT_FLOAT: return 4;
    default: return 0;
    }
}

// The single gate between file offsets and pointers: code that reads through an AccessorView
// relies on count, stride and base having passed here. On failure out may be partly filled and
// must not be used.
bool ViewAccessor(const GltfModel& model, int index, AccessorView& out, std::string* error) {
    auto fail = [&](const std::string& text) {
        *error = "accessor " + std::to_string(index) + ": " + text;
        return false;
    };
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
        return fail("does not exist");
    const GltfAccessor& acc = model.accessors[index];
    if (acc.sparse) return fail("sparse accessors are not supported");
    out.components = acc.components;
    const int compSize = ComponentSize(acc.componentType);
    if (!out.components || !compSize) return fail("unsupported element type");
    if (acc.count > MAX_ACCESSOR_COUNT) return fail("too many elements");
    if (acc.bufferView < 0 || static_cast<size_t>(acc.bufferView) >= model.bufferViews.size())
        return fail("has no valid buffer view");
    const GltfBufferView& bv = model.bufferViews[acc.bufferView];
    if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= model.buffers.size())
        return fail("buffer view has no valid buffer");
    const std::string_view data = model.buffers[bv.buffer];
    const uint64_t elemSize = static_cast<uint64_t>(out.components) * compSize;
    // Offsets and lengths come from the file: each is compared before it is added, so no sum
    // can wrap.
    if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset)
        return fail("buffer view exceeds its buffer");
    // With the stride limited to 32 bits and the count to 2^26, the multiplication below stays
    // well inside 64 bits.
    if (bv.byteStride > 0xFFFFFFFFull) return fail("stride too large");
    const uint64_t stride = bv.byteStride ? bv.byteStride : elemSize;
    if (stride < elemSize) return fail("stride smaller than an element");
    if (acc.byteOffset > bv.byteLength) return fail("elements exceed the buffer view");
    // The last element needs only its own size, not a full stride. Three VEC3 floats at a stride
    // of 16 need 2 * 16 + 12 = 44 bytes, where 3 * 16 would refuse a valid interleaved view. A
    // count of 0 skips the test, since count - 1 would wrap.
    if (acc.count > 0 && (acc.count - 1) * stride + elemSize > bv.byteLength - acc.byteOffset)
        return fail("elements exceed the buffer view");
    out.base = reinterpret_cast<const unsigned char*>(data.data()) + bv.byteOffset + acc.byteOffset;
    out.stride = static_cast<size_t>(stride);
    out.count = static_cast<size_t>(acc.count);
    out.componentType = acc.componentType;
    out.normalized = acc.normalized;
    return true;
}

float ReadComponent(const AccessorView& v, const unsigned char* p) {
    switch (v.componentType) {
    case COMPONENT_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case COMPONENT_UNSIGNED_BYTE: return v.normalized ? *p / 255.0f : *p;
    case COMPONENT_BYTE: {
        auto b = static_cast<int8_t>(*p);
        // Signed normalized values have one more step below zero than above, so -128 / 127 would
        // fall just under -1 and is clamped. The 16-bit case does the same for -32768.
        return v.normalized ? std::max(b / 127.0f, -1.0f) : b;
    }
    case COMPONENT_UNSIGNED_SHORT: {
        uint16_t s;
        std::memcpy(&s, p, 2);
        return v.normalized ? s / 65535.0f : s;
    }
    case COMPONENT_SHORT: {
        int16_t s;
        std::memcpy(&s, p, 2);
        return v.normalized ? std::max(s / 32767.0f, -1.0f) : s;
    }
    case COMPONENT_UNSIGNED_INT: {
        uint32_t u;
        std::memcpy(&u, p, 4);
        // Values above 2^24 may be rounded. Indices avoid this by going through AppendTriangles,
        // which never converts to float.
        return static_cast<float>(u);
    }
    default: return 0.0f;
    }
}

// An iterator over make(0), make(1), ...: inserting a range of them into a vector sizes it
// once and constructs every element from its source value, with no zero-filling pass first.
template <class Make>
class GeneratedIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::invoke_result_t<const Make&, size_t>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    // Holds a pointer to the generator, not a copy, so the generator must outlive the iterator.
    // AppendGenerated guarantees that by using both only within one call.
    GeneratedIterator(const Make* make, size_t i) : m_Make(make), m_I(i) {}
    value_type operator*() const { return (*m_Make)(m_I); }
    GeneratedIterator& operator++() {
        ++m_I;
        return *this;
    }
    GeneratedIterator operator++(int) {
        GeneratedIterator old = *this;
        ++m_I;
        return old;
    }
    GeneratedIterator& operator--() {
        --m_I;
        return *this;
    }
    GeneratedIterator& operator+=(difference_type n) {
        m_I += static_cast<size_t>(n);
        return *this;
    }
    // Lets the vector learn the length of the range up front, and so reserve once; the
    // random-access tag above is what makes it ask.
    difference_type operator-(const GeneratedIterator& o) const {
        return static_cast<difference_type>(m_I) - static_cast<difference_type>(o.m_I);
    }
    bool operator==(const GeneratedIterator& o) const { return m_I == o.m_I; }
    bool operator!=(const GeneratedIterator& o) const { return m_I != o.m_I; }

private:
    const Make* m_Make;
    size_t m_I;
};

// Adds count elements after those already in out and leaves the earlier ones unchanged. The value
// for position i depends only on i, counted from the first new element.
template <class T, class Make>
void AppendGenerated(std::vector<T>& out, size_t count, const Make& make) {
    out.insert(out.end(), GeneratedIterator<Make>(&make, 0), GeneratedIterator<Make>(&make, count));
}

// Copies N floats of each element, a fixed-size copy the compiler turns into plain loads.
template <int N, class T, class Convert>
void AppendFloats(const AccessorView& v, std::vector<T>& out, const Convert& convert, Vec4 fill) {
    AppendGenerated(out, v.count, [&](size_t i) {
        Vec4 value = fill;
        // Overwrites the first N components and leaves the rest from fill: an RGB colour {0.5,
        // 0.2, 0.1} with the default fill becomes {0.5, 0.2, 0.1, 1}, fully opaque.
        std::memcpy(&value[0], v.base + i * v.stride, N * sizeof(float));
        return convert(value);
    });
}

// Appends an accessor of up to 4 components to out, each element made by convert(Vec4) from
// its components (missing ones from `fill`). Plain floats, the common case, are copied as they
// are, without the per-component conversion.
template <class T, class Convert>
bool AppendVectors(const GltfModel& model, int index, int minComponents, std::vector<T>& out,
                   std::string* error, const Convert& convert, Vec4 fill = Vec4(0, 0, 0, 1)) {
    AccessorView v;
    if (!ViewAccessor(model, index, v, error)) return false;
    // More components than required are accepted; convert decides which ones are used.
    if (v.components < minComponents) {
        *error = "accessor " + std::to_string(index) + " has too few components";
        return false;
    }
    if (v.componentType == COMPONENT_FLOAT) {
        switch (v.components) {
        case 1: AppendFloats<1>(v, out, convert, fill); break;
        case 2: AppendFloats<2>(v, out, convert, fill); break;
        case 3: AppendFloats<3>(v, out, convert, fill); break;
        default: AppendFloats<4>(v, out, convert, fill); break;
        }
        return true;
    }
    const int compSize = ComponentSize(v.componentType);
    AppendGenerated(out, v.count, [&](size_t i) {
        const unsigned char* p = v.base + i * v.stride;
        Vec4 value = fill;
        // Components lie next to each other within an element; only whole elements are spaced by
        // the stride.
        for (int c = 0; c < v.components; ++c) value[c] = ReadComponent(v, p + c * compSize);
        return convert(value);
    });
    return true;
}

// The count as the file states it, not yet checked against any buffer. A bad index gives 0,
// leaving it to ViewAccessor to report the error.
size_t AccessorCount(const GltfModel& model, int index) {
    return index >= 0 && static_cast<size_t>(index) < model.accessors.size()
               ? static_cast<size_t>(model.accessors[index].count)
               : 0;
}

template <class I>
I LoadAs(const unsigned char* p) {
    I v;
    std::memcpy(&v, p, sizeof(I));
    return v;
}

// Appends a primitive's triangles to out, offset by base and with two corners of each
// swapped (mirroring flips the winding; the swap keeps the front face). Returns false when an
// index is not below the primitive's vertex count (out is then dropped with the mesh). The
// indices are first copied as they are (a plain copy loop, and no zero-filling of the array),
// then fixed up in place while they are still in cache.
template <class I>
bool AppendTriangles(const AccessorView& v, size_t vertexCount, uint32_t base,
                     std::vector<uint32_t>& out) {
    // Earlier primitives' indices come first in out and already have their own base added; only
    // those from here on are changed.
    const size_t start = out.size();
    const unsigned char* src = v.base;
    const size_t stride = v.stride;
    if (stride == sizeof(I)) // tightly packed, the common case: a fixed step the compiler widens
        AppendGenerated(out, v.count,
                        [src](size_t i) -> uint32_t { return LoadAs<I>(src + i * sizeof(I)); });
    else
        AppendGenerated(out, v.count, [src, stride](size_t i) -> uint32_t {
            return LoadAs<I>(src + i * stride);
        });
    uint32_t maxIndex = 0;
    // Taken after the append, which may have moved the array.
    uint32_t* d = out.data() + start;
    // Expects a count divisible by 3, which ReadMesh checks first. One or two leftover indices
    // would get neither the base nor the range check.
    for (size_t t = 0; t < v.count / 3; ++t, d += 3) {
        const uint32_t a = d[0], b = d[1], c = d[2];
        // Measured on the raw values, before the base is added, because the limit is this
        // primitive's own vertex count. An index beyond it could otherwise land on a vertex of
        // another primitive and go unnoticed.
        maxIndex = std::max(maxIndex, std::max(a, std::max(b, c)));
        // With base 100 the triangle (0, 1, 2) is stored as (100, 102, 101).
        d[0] = base + a;
        d[1] = base + c;
        d[2] = base + b;
    }
    return v.count == 0 || maxIndex < vertexCount;
}

// The bounds of the positions, kept in locals so the loop runs in registers (the mesh's own
// RecalculateBounds writes through to memory at every point).
Bounds BoundsOf(const std::vector<Vec3>& positions) {
    Bounds b;
    // A mesh without vertices keeps the default bounds.
    if (positions.empty()) return b;
    float minX = b.min.x, minY = b.min.y, minZ = b.min.z;
    float maxX = b.max.x, maxY = b.max.y, maxZ = b.max.z;
    for (const Vec3& p : positions) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        minZ = std::min(minZ, p.z);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        maxZ = std::max(maxZ, p.z);
    }
    b.min = Vec3(minX, minY, minZ);
    b.max = Vec3(maxX, maxY, maxZ);
    return b;
}

// Every triangle primitive of a glTF mesh becomes one submesh of one engine mesh.
std::shared_ptr<Mesh> ReadMesh(const GltfModel& model, const GltfMesh& src, std::string* error) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = src.name;
    for (const GltfPrimitive& prim : src.primitives) {
        // A skipped primitive adds no vertices and no submesh. BuildNode applies the same test
        // when it lists materials, and the two must stay alike or materials end up on the wrong
        // submesh.
        if (prim.mode != MODE_TRIANGLES && prim.mode != -1) {
            Log::Warning("Mesh " + src.name + ": primitive that is not triangles skipped");
            continue;
        }
        const int posIndex = prim.Attribute("POSITION");
        if (posIndex < 0) {
            *error = "mesh " + src.name + ": primitive without positions";
            return nullptr;
        }
        // Where this primitive's vertices start. All primitives share one vertex array, so every
        // index and every optional stream is placed relative to it.
        const size_t base = mesh->positions.size();
        // Checked before anything is appended, so that base, and each valid index plus base, fits
        // the 32-bit index type.
        if (base + AccessorCount(model, posIndex) > 0xFFFFFFFFull) {
            *error = "mesh " + src.name + " has too many vertices";
            return nullptr;
        }
        if (!AppendVectors(model, posIndex, 3, mesh->positions, error,
                           [](const Vec4& p) { return MirrorX(Vec3(p)); }))
            return nullptr;
        const size_t count = mesh->positions.size() - base;

        // An optional stream: the vertices of earlier primitives without it get `pad`.
        auto readStream = [&](const char* name, int minComps, auto& stream, auto pad,
                              const auto& convert) -> bool {
            const int idx = prim.Attribute(name);
            if (idx < 0) return true;
            // An accessor index that does not exist passes this test on purpose: AppendVectors
            // then reports it by number, which says more than a count mismatch.
            if (static_cast<size_t>(idx) < model.accessors.size() &&
                AccessorCount(model, idx) != count) {
                *error = "mesh " + src.name + ": " + name + " count differs from positions";
                return false;
            }
            // Example: a first primitive with 4 vertices and no UVs, then one with 3 that has
            // them. The UVs are first filled to 4 and then extended to 7, so entry i still belongs
            // to vertex i. The stream is never longer than base here, so nothing is cut off.
            stream.resize(base, pad);
            return AppendVectors(model, idx, minComps, stream, error, convert);
        };
        if (!readStream("NORMAL", 3, mesh->normals, Vec3(0, 1, 0),
                        [](const Vec4& n) { return MirrorX(Vec3(n)); }) ||
            !readStream("TEXCOORD_0", 2, mesh->uvs, Vec2(0),
                        [](const Vec4& t) { return Vec2(t); }) ||
            !readStream("COLOR_0", 3, mesh->colors, Vec4(1), [](const Vec4& c) { return c; }))
            return nullptr;

        SubMesh sub;
        sub.indexStart = static_cast<uint32_t>(mesh->indices.size());
        const auto base32 = static_cast<uint32_t>(base);
        if (prim.indices >= 0) {
            AccessorView v;
            if (!ViewAccessor(model, prim.indices, v, error)) return nullptr;
            // Signed and float types are refused, as is anything but single values. The three
            // types left are the ones the dispatch below can read.
            if (v.components != 1 || (v.componentType != COMPONENT_UNSIGNED_BYTE &&
                                      v.componentType != COMPONENT_UNSIGNED_SHORT &&
                                      v.componentType != COMPONENT_UNSIGNED_INT)) {
                *error = "index accessor " + std::to_string(prim.indices) + " has an invalid type";
                return nullptr;
            }
            if (v.count % 3 != 0) {
                *error = "mesh " + src.name + ": index count is not a multiple of 3";
                return nullptr;
            }
            const bool inRange = v.componentType == COMPONENT_UNSIGNED_BYTE
                                     ? AppendTriangles<uint8_t>(v, count, base32, mesh->indices)
                                 : v.componentType == COMPONENT_UNSIGNED_SHORT
                                     ? AppendTriangles<uint16_t>(v, count, base32, mesh->indices)
                                     : AppendTriangles<uint32_t>(v, count, base32, mesh->indices);
            if (!inRange) {
                *error = "mesh " + src.name + ": index out of range";
                return nullptr;
            }
        } else {
            if (count % 3 != 0) {
                *error = "mesh " + src.name + ": index count is not a multiple of 3";
                return nullptr;
            }
            // Without indices the vertices are used in order, with the same corner swap as
            // AppendTriangles: positions 3, 4, 5 give 3, 5, 4, for instance j = 4 gives 4 - 1 + 2.
            static constexpr uint32_t CORNER[3] = {0, 2, 1};
            AppendGenerated(mesh->indices, count, [&](size_t j) {
                return base32 + static_cast<uint32_t>(j - j % 3 + CORNER[j % 3]);
            });
        }
        sub.indexCount = static_cast<uint32_t>(mesh->indices.size() - sub.indexStart);
        mesh->submeshes.push_back(sub);
    }
    // Streams that only some primitives had are padded to the vertex count.
    const size_t n = mesh->positions.size();
    // Earlier gaps were filled when each stream was read; this fills the tail after the last
    // primitive that had it. A stream no primitive had stays empty.
    if (!mesh->normals.empty()) mesh->normals.resize(n, Vec3(0, 1, 0));
    if (!mesh->uvs.empty()) mesh->uvs.resize(n, Vec2(0));
    if (!mesh->colors.empty()) mesh->colors.resize(n, Vec4(1));
    mesh->bounds = BoundsOf(mesh->positions);
    return mesh;
}

Vec4 ToVec4(const std::vector<double>& v, Vec4 def) {
    for (size_t i = 0; i < v.size() && i < 4; ++i)
        def[static_cast<int>(i)] = static_cast<float>(v[i]);
    return def;
}

// Has no failure path: a texture index out of range gives a null texture, and missing extras leave
// the material's defaults. The glTF members are applied first, then the engine's own extras, which
// can replace them.
std::shared_ptr<Material> ReadMaterial(const GltfMaterial& src,
                                       const std::vector<std::shared_ptr<Texture>>& textures) {
    auto mat = std::make_shared<Material>();
    mat->name = src.name;
    mat->color = ToVec4(src.baseColorFactor, Vec4(1));
    auto textureAt = [&](int index) -> std::shared_ptr<Texture> {
        return index >= 0 && static_cast<size_t>(index) < textures.size() ? textures[index]
                                                                          : nullptr;
    };
    if (src.baseColorTexture >= 0)
        mat->textures["_MainTex"].texture = textureAt(src.baseColorTexture);
    ArchiveFields extras(&src.extras);
    mat->shader = extras.String("shader", mat->shader);
    mat->renderQueue = extras.Int("renderQueue", mat->renderQueue);
    ArchiveFields slots = extras["textures"];
    for (const std::string& slot : slots.Keys()) {
        ArchiveFields s = slots[slot];
        // Finds or creates the slot, so an extras entry for "_MainTex" refines the one set from
        // baseColorTexture and keeps its texture unless it names another.
        TextureSlot& t = mat->textures[slot];
        // An entry that is present with -1 clears the texture; leaving the entry out keeps it.
        if (s.Has("texture")) t.texture = textureAt(s.Int("texture", -1));
        t.offset = s.Vector2("offset", t.offset);
        t.scale = s.Vector2("scale", t.scale);
    }
    ArchiveFields props = extras["properties"];
    for (const std::string& key : props.Keys()) {
        ArchiveFields p = props[key];
        // The kind of the JSON value picks the kind of property. A value that is none of the three
        // adds no property.
        if (p.IsNumber()) mat->properties[key] = static_cast<float>(p.AsNumber());
        else if (p.IsString()) mat->properties[key] = p.AsString();
        else if (p.IsArray()) mat->properties[key] = props.Vector4(key, Vec4(0));
    }
    return mat;
}

// Decodes an embedded image with our limits, so a small file cannot ask for huge allocations.
std::shared_ptr<Texture> ReadImage(const GltfModel& model, const GltfImage& img,
                                   const TextureLimits& limits, std::string* error) {
    // Declared outside the branch because bytes may point into it until the decoding is done.
    std::string decoded;
    std::string_view bytes;
    if (!img.uri.empty()) {
        if (!DecodeDataUri(img.uri, decoded)) {
            *error = "image " + img.name + ": invalid data URI";
            return nullptr;
        }
        bytes = decoded;
    } else {
        if (img.bufferView < 0 || static_cast<size_t>(img.bufferView) >= model.bufferViews.size()) {
            *error = "image " + img.name + " is missing or unreadable";
            return nullptr;
        }
        const GltfBufferView& bv = model.bufferViews[img.bufferView];
        if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= model.buffers.size()) {
            *error = "image " + img.name + ": buffer view has no valid buffer";
            return nullptr;
        }
        const std::string_view data = model.buffers[bv.buffer];
        // The length is compared with what remains after the offset, so two huge values from the
        // file cannot wrap around and pass.
        if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset) {
            *error = "image " + img.name + ": buffer view exceeds its buffer";
            return nullptr;
        }
        bytes = data.substr(bv.byteOffset, bv.byteLength);
    }
    std::string why;
    std::shared_ptr<Texture> tex =
        Texture::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why, limits);
    if (!tex) {
        *error = "image " + img.name + ": " + why;
        return nullptr;
    }
    tex->name = img.name;
    return tex;
}

// What one archive's recursion shares. Depth goes up and down with the recursion, while nodesBuilt
// only grows and covers all scenes together.
struct BuildState {
    const GltfModel& model;
    World& world;
    const ArchiveResources& resources;
    const std::string archiveName;
    int depth = 0;
    size_t nodesBuilt = 0;
};

// Bounds the recursion of BuildNode, and with it the stack a chain of nested nodes can use.
constexpr int MAX_NODE_DEPTH = 128;

void ApplyTransform(const GltfNode& src, Node& node) {
    Transform& t = node.GetTransform();
    // A full matrix wins over separate translation, rotation and scale. glTF stores it by columns,
    // as glm indexes it, so value 12 is m[3][0], the X translation.
    if (src.matrix.size() == 16) {
        Mat4 m(1.0f);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(src.matrix[c * 4 + r]);
        const Mat4 mirror = glm::scale(Mat4(1.0f), Vec3(-1, 1, 1));
        // Mirrored on both sides: once to bring engine coordinates into glTF space, once to bring
        // the result back. A translation of (5, 0, 0) becomes (-5, 0, 0), while a plain scale
        // stays as it is.
        m = mirror * m * mirror;
        Vec3 scale, translation, skew;
        Vec4 perspective;
        Quat rotation;
        // A matrix that cannot be decomposed leaves the node's transform as created. Skew and
        // perspective are computed but not kept.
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
    // glTF stores x, y, z, w, while the Quat constructor takes w first.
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
    // onPath holds the ancestors of this node only, so a node listed under two different parents
    // passes here, and only a real cycle is refused.
    for (int i : onPath) {
        if (i == index) {
            *error = "node " + std::to_string(index) + " is its own ancestor";
            return false;
        }
    }
    // Shared nodes are built once per use, so a small file whose nodes each list the next one
    // twice would double the work at every level. The limit stops that: 10 nodes in the file allow
    // 56 built nodes over all scenes.
    if (++st.nodesBuilt > 4 * st.model.nodes.size() + 16) {
        *error = "node used more than once in the hierarchy";
        return false;
    }
    const GltfNode& src = st.model.nodes[index];
    // Created under its parent at once. If a later step fails, nothing is undone here;
    // ReadGltfArchive destroys the scene roots.
    Node* node = st.world.CreateNode(src.name.empty() ? "Node" : src.name, parent);
    ApplyTransform(src, *node);

    ArchiveFields extras(&src.extras);
    // Each setting is applied only when the extras name it, so otherwise the node keeps what
    // CreateNode gave it.
    if (extras.Has("layer")) node->SetLayer(extras.Int("layer", 0));
    if (extras.Has("tag")) node->SetTag(extras.String("tag", "Untagged"));
    if (extras.Has("active")) node->SetActive(extras.Bool("active", true));

    std::shared_ptr<Mesh> mesh = st.resources.MeshAt(src.mesh);
    if (mesh) {
        node->AddComponent<MeshFilter>()->m_Mesh = mesh;
        auto* renderer = node->AddComponent<MeshRenderer>();
        // The same index works in both lists because ReadGltfArchive adds exactly one engine mesh
        // for each glTF mesh, in order.
        const GltfMesh& gm = st.model.meshes[src.mesh];
        for (const GltfPrimitive& prim : gm.primitives) {
            if (prim.mode != MODE_TRIANGLES && prim.mode != -1) continue;
            auto mat = st.resources.MaterialAt(prim.material);
            // One material per submesh, by position. Without a usable material the shared default
            // is put in, since leaving the entry out would shift those after it.
            renderer->m_Materials.push_back(mat ? mat : st.resources.defaultMaterial);
        }
    }

    // Component readers run after the mesh components are added and before any child exists, so a
    // reader finds the former on the node but not the latter.
    ComponentReadContext ctx{*node, st.resources, mesh, st.archiveName};
    ArchiveFields comps = extras["components"];
    for (size_t i = 0; i < comps.Size(); ++i) {
        ArchiveFields entry = comps.At(i);
        const std::string type = entry.String("type");
        const ComponentReader* reader = ComponentReaders::Find(type);
        if (!reader) {
            // An unknown or unreadable component costs only itself: the node and the rest of the
            // archive still load. Structural errors, in contrast, fail the whole archive.
            Log::Warning(Format(UNKNOWN_COMPONENT, type, node->Name(), st.archiveName));
            continue;
        }
        std::string why;
        if (!(*reader)(entry, ctx, &why))
            Log::Warning(Format(COMPONENT_SKIPPED, type, node->Name(), st.archiveName, why));
    }

    // Pushed only around the children, so that siblings do not see each other as ancestors. On
    // failure the path and the depth are not restored, as the whole build is given up.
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
    // The caller's error may be null, which is tested only here; the functions above write to the
    // local string, which always exists.
    auto fail = [&](std::string text) -> std::optional<GltfArchiveContent> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    // The only place the magic is compared. The size test comes first so the comparison cannot
    // read past the end.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "glTF", 4) != 0)
        return fail("not a glTF binary");
    // The GLB header states its length in 32 bits, so a larger file could not be described by it.
    if (bytes.size() > 0xFFFFFFFFull) return fail("archive too large");

    GltfModel model;
    std::string why;
    if (!ParseGltf(bytes, model, &why)) return fail("invalid glTF: " + why);

    GltfArchiveContent content;
    content.resources = std::make_shared<ArchiveResources>();
    ArchiveResources& res = *content.resources;
    res.defaultMaterial = std::make_shared<Material>();
    res.defaultMaterial->name = "Default";

    // Every image must be there and decodable, used or not: an archive holds all of its own.
    std::vector<std::shared_ptr<Texture>> images;
    for (const GltfImage& img : model.images) {
        std::shared_ptr<Texture> tex = ReadImage(model, img, limits, &why);
        if (!tex) return fail(why);
        images.push_back(std::move(tex));
    }
    // A texture without a valid image becomes null instead of an error, and keeps its index.
    for (int source : model.textures)
        res.textures.push_back(
            source >= 0 && static_cast<size_t>(source) < images.size() ? images[source] : nullptr);
    for (const GltfMaterial& m : model.materials)
        res.materials.push_back(ReadMaterial(m, res.textures));
    for (const GltfMesh& m : model.meshes) {
        std::shared_ptr<Mesh> mesh = ReadMesh(model, m, &why);
        if (!mesh) return fail(why);
        res.meshes.push_back(std::move(mesh));
    }

    // Nothing has been created in the world up to this point, so the failures above can simply
    // return.
    BuildState st{model, world, res, std::string(archiveName)};
    for (const GltfScene& scene : model.scenes) {
        Node* holder =
            world.CreateNode(scene.name.empty() ? std::string(archiveName) : scene.name, parent);
        // Recorded before its nodes are built, so that the cleanup below also destroys the scene
        // that failed halfway.
        content.scenes.push_back({scene.name, holder});
        // Starts empty for each scene, as a scene's root nodes have no ancestors in the file.
        std::vector<int> onPath;
        for (int root : scene.nodes) {
            if (!BuildNode(st, root, holder, onPath, &why)) {
                for (auto& s : content.scenes) world.Destroy(s.root);
                return fail(why);
            }
        }
    }
    // Without scenes the loop created nothing, so there is nothing to destroy.
    if (content.scenes.empty()) return fail("archive holds no scene");
    return content;
}

} // namespace orvex
