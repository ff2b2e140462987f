/*
 * Turns manifest JSON into a table of archives and back, and works out the order in which an
 * archive and its dependencies have to be loaded. Parsing checks each entry's name and hash before
 * storing it, but leaves dependency names unchecked. Those are resolved only when a load order is
 * requested, which is where missing archives and cycles come to light.
 */
#include <engine/archive/Manifest.h>
#include <engine/archive/Sha256.h>
#include <engine/core/Log.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <functional>
#include <set>

namespace orvex {

// The limit of 200 counts bytes, not characters. Separators, colons and the two dot names are
// refused, so a name stays a single path component.
bool IsValidArchiveName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and fail the c < 0x20 test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// Damage is handled at two levels: malformed JSON or a wrongly typed value throws and rejects the
// whole manifest, while a bad name or hash drops just that entry and logs it.
std::optional<Manifest> Manifest::Parse(std::string_view json, std::string* error) {
    auto fail = [&](std::string text) -> std::optional<Manifest> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    simdjson::ondemand::parser parser;
    // simdjson reads past the end of its input, so the text is copied into a buffer with the
    // padding it needs.
    simdjson::padded_string padded(json);
    Manifest out;
    try {
        simdjson::ondemand::document doc = parser.iterate(padded);
        simdjson::ondemand::object root = doc.get_object();
        bool sawArchives = false;
        for (auto field : root) {
            std::string_view key = field.unescaped_key();
            if (key == "version") {
                int64_t version = field.value().get_int64();
                if (version != VERSION)
                    return fail("unsupported manifest version " + std::to_string(version));
            } else if (key == "archives") {
                sawArchives = true;
                for (auto archive : field.value().get_object()) {
                    // Copied because the unescaped key is a view into the parser's buffer, while
                    // the map key must outlive the parser.
                    std::string name(std::string_view(archive.unescaped_key()));
                    ManifestEntry entry;
                    for (auto f : archive.value().get_object()) {
                        std::string_view k = f.unescaped_key();
                        if (k == "hash") {
                            entry.hash = std::string(std::string_view(f.value().get_string()));
                        } else if (k == "size") {
                            entry.size = f.value().get_uint64();
                        } else if (k == "dependencies") {
                            for (auto dep : f.value().get_array())
                                entry.dependencies.emplace_back(std::string_view(dep.get_string()));
                        }
                    }
                    if (!IsValidArchiveName(name)) {
                        Log::Error("Manifest entry with an invalid archive name skipped: " + name);
                        continue;
                    }
                    if (!IsValidArchiveHash(entry.hash)) {
                        Log::Error("Manifest entry " + name + " skipped: invalid hash");
                        continue;
                    }
                    // If a name occurs twice, the later valid entry replaces the earlier one.
                    out.m_Archives[std::move(name)] = std::move(entry);
                }
            }
        }
        // An empty "archives" object is accepted; only a missing key fails.
        if (!sawArchives) return fail("manifest has no archives");
    } catch (const simdjson::simdjson_error& e) {
        return fail(std::string("manifest is not valid JSON: ") + e.what());
    }
    return out;
}

std::string Manifest::ToJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    // Written first so that Parse, which reads fields in document order, rejects another version
    // before it reaches the archives.
    w.Key("version");
    w.Int(VERSION);
    w.Key("archives");
    w.StartObject();
    for (const auto& [name, entry] : m_Archives) {
        w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        w.StartObject();
        w.Key("hash");
        w.String(entry.hash.c_str(), static_cast<rapidjson::SizeType>(entry.hash.size()));
        w.Key("size");
        w.Uint64(entry.size);
        w.Key("dependencies");
        w.StartArray();
        for (const std::string& d : entry.dependencies)
            w.String(d.c_str(), static_cast<rapidjson::SizeType>(d.size()));
        w.EndArray();
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

const ManifestEntry* Manifest::Find(std::string_view name) const {
    auto it = m_Archives.find(name);
    return it == m_Archives.end() ? nullptr : &it->second;
}

// Depth-first walk that appends an archive after all its dependencies. If A needs B and C, and B
// needs C, the result is C, B, A, with C listed once.
std::optional<std::vector<std::string>> Manifest::LoadOrder(std::string_view name,
                                                            std::string* error) const {
    static constexpr size_t MAX_DEPTH = 256;
    std::vector<std::string> order;
    std::set<std::string, std::less<>> done;
    std::vector<std::string> path; // the chain being visited, to name a cycle
    std::string failure;
    std::function<bool(std::string_view)> visit = [&](std::string_view archive) -> bool {
        // Checked before the cycle search and depth limit, so a shared dependency that is already
        // ordered costs nothing more.
        if (done.count(archive)) return true;
        for (size_t i = 0; i < path.size(); ++i) {
            if (path[i] == archive) {
                failure = "dependency cycle:";
                // Starts at the repeated archive, leaving out the chain that led to it: with path
                // X, A, B and a return to A, the text is "dependency cycle: A -> B -> A".
                for (size_t j = i; j < path.size(); ++j) failure += " " + path[j] + " ->";
                failure += " " + std::string(archive);
                return false;
            }
        }
        // Bounds the recursion: a chain of 256 archives passes, the 257th fails.
        if (path.size() >= MAX_DEPTH) {
            failure = "dependency chain of " + std::string(archive) + " is too deep";
            return false;
        }
        const ManifestEntry* entry = Find(archive);
        if (!entry) {
            failure = "archive " + std::string(archive) + " is not in the manifest";
            return false;
        }
        path.emplace_back(archive);
        for (const std::string& dep : entry->dependencies)
            if (!visit(dep)) return false;
        path.pop_back();
        done.emplace(archive);
        order.emplace_back(archive);
        return true;
    };
    if (!visit(name)) {
        if (error) *error = failure;
        return std::nullopt;
    }
    return order;
}

} // namespace orvex
