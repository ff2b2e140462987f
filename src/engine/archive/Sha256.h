#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// SHA-256 of a byte range as 64 lower-case hex characters.
std::string Sha256Hex(const void* data, size_t size);
inline std::string Sha256Hex(std::string_view bytes) {
    return Sha256Hex(bytes.data(), bytes.size());
}

// Whether text is a hash as archives name them: exactly 64 lower-case hex characters.
bool IsValidArchiveHash(std::string_view text);

} // namespace orvex
