/*
 * Holds the process-wide table of component readers and the typed lookups those readers make on
 * archive values. Each call on the table first makes sure the built-in readers are in, then takes
 * the lock, shared for lookups and exclusive for changes. ArchiveFields only points at a tinygltf
 * value, which must outlive the view and every view taken from it. A missing key or a wrong type
 * gives an empty view whose getters return their default, so lookups can be chained without checks
 * between them.
 */
#include <engine/archive/ComponentReaders.h>
#include <engine/archive/GltfArchive.h>

#include <tiny_gltf.h>

#include <map>
#include <mutex>
#include <shared_mutex>

namespace orvex {

namespace {
// Readers by type name, shared by every viewer of the process: filled at start-up (before the
// first viewer runs) and read while archives load; the lock keeps a late registration from
// racing a lookup on another viewer's thread.
struct ReaderTable {
    std::shared_mutex mutex;
    std::map<std::string, ComponentReader, std::less<>> readers;
};
ReaderTable& Registry() {
    static ReaderTable table;
    return table;
}

// Set while the built-in readers register: their registrations re-enter EnsureBuiltins.
thread_local bool t_RegisteringBuiltins = false;

// The render components' readers are always there, registered before any other so a later
// registration under the same name replaces them.
void EnsureBuiltins() {
    // A nested call_once on the same flag would wait for itself. The mark is per thread, so other
    // threads still block in call_once until the built-in readers are in.
    if (t_RegisteringBuiltins) return;
    static std::once_flag once;
    std::call_once(once, [] {
        t_RegisteringBuiltins = true;
        RegisterRenderComponentReaders();
        t_RegisteringBuiltins = false;
    });
}
} // namespace

void ComponentReaders::Register(std::string typeName, ComponentReader reader) {
    // Must come before the lock: the built-in registrations pass through here too and take the
    // same mutex, which is not recursive.
    EnsureBuiltins();
    ReaderTable& table = Registry();
    std::unique_lock lock(table.mutex);
    if (!reader) {
        // A built-in reader removed this way stays away, as EnsureBuiltins fills the table only
        // once.
        table.readers.erase(typeName);
        return;
    }
    table.readers[std::move(typeName)] = std::move(reader);
}

const ComponentReader* ComponentReaders::Find(std::string_view typeName) {
    EnsureBuiltins();
    ReaderTable& table = Registry();
    std::shared_lock lock(table.mutex);
    auto it = table.readers.find(typeName);
    // The pointer outlives the lock. Map entries do not move when others are added, so it stays
    // valid until this name is removed; registering the name again changes the reader it points
    // at.
    return it == table.readers.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentReaders::Names() {
    EnsureBuiltins();
    ReaderTable& table = Registry();
    std::shared_lock lock(table.mutex);
    std::vector<std::string> out;
    for (auto& [name, reader] : table.readers) out.push_back(name);
    return out;
}

// An explicit null in the archive counts as invalid, like a missing key.
bool ArchiveFields::IsValid() const { return m_Value && m_Value->Type() != tinygltf::NULL_TYPE; }
bool ArchiveFields::IsObject() const { return m_Value && m_Value->IsObject(); }
bool ArchiveFields::IsArray() const { return m_Value && m_Value->IsArray(); }
bool ArchiveFields::IsNumber() const { return m_Value && m_Value->IsNumber(); }
bool ArchiveFields::IsString() const { return m_Value && m_Value->IsString(); }

bool ArchiveFields::Has(std::string_view key) const {
    return IsObject() && m_Value->Has(std::string(key));
}

ArchiveFields ArchiveFields::operator[](std::string_view key) const {
    if (!IsObject()) return ArchiveFields();
    const auto& obj = m_Value->Get<tinygltf::Value::Object>();
    auto it = obj.find(std::string(key));
    // The view points into the parent's own map, so nothing is copied.
    return it == obj.end() ? ArchiveFields() : ArchiveFields(&it->second);
}

size_t ArchiveFields::Size() const { return IsArray() ? m_Value->ArrayLen() : 0; }

ArchiveFields ArchiveFields::At(size_t index) const {
    if (!IsArray() || index >= m_Value->ArrayLen()) return ArchiveFields();
    return ArchiveFields(&m_Value->Get<tinygltf::Value::Array>()[index]);
}

std::vector<std::string> ArchiveFields::Keys() const {
    return IsObject() ? m_Value->Keys() : std::vector<std::string>{};
}

bool ArchiveFields::AsBool(bool def) const {
    if (!m_Value) return def;
    if (m_Value->IsBool()) return m_Value->Get<bool>();
    // Flags stored as numbers are accepted: 0 is false, anything else true.
    if (m_Value->IsNumber()) return m_Value->GetNumberAsDouble() != 0.0;
    return def;
}

double ArchiveFields::AsNumber(double def) const {
    return IsNumber() ? m_Value->GetNumberAsDouble() : def;
}

std::string ArchiveFields::AsString(std::string def) const {
    return IsString() ? m_Value->Get<std::string>() : def;
}

int ArchiveFields::Int(std::string_view key, int def) const {
    double d = (*this)[key].AsNumber(def);
    // Checked before the cast, because converting a double outside the range of int is undefined.
    // 3e9 gives the default, while 2.9 is cut to 2.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return def; // also refuses NaN
    return static_cast<int>(d);
}

namespace {
// The default doubles as the result and is overwritten one component at a time. [1, "x"] over (5,
// 6, 7) gives (1, 6, 7), and elements past N are ignored.
template <int N>
glm::vec<N, float> VectorOf(const ArchiveFields& arr, glm::vec<N, float> def) {
    if (!arr.IsArray()) return def;
    for (int i = 0; i < N && static_cast<size_t>(i) < arr.Size(); ++i)
        def[i] = static_cast<float>(arr.At(static_cast<size_t>(i)).AsNumber(def[i]));
    return def;
}
} // namespace

Vec2 ArchiveFields::Vector2(std::string_view key, Vec2 def) const {
    return VectorOf<2>((*this)[key], def);
}
Vec3 ArchiveFields::Vector3(std::string_view key, Vec3 def) const {
    return VectorOf<3>((*this)[key], def);
}
Vec4 ArchiveFields::Vector4(std::string_view key, Vec4 def) const {
    return VectorOf<4>((*this)[key], def);
}

std::vector<Vec3> ArchiveFields::Vector3List(std::string_view key) const {
    std::vector<Vec3> out;
    ArchiveFields list = (*this)[key];
    // An element that is not an array still adds a zero vector, so positions in the result match
    // those in the archive. A missing key has size 0 and gives an empty list.
    for (size_t i = 0; i < list.Size(); ++i) out.push_back(VectorOf<3>(list.At(i), Vec3(0)));
    return out;
}

} // namespace orvex
