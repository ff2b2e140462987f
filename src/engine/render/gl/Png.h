#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvex::gl {

// Writes 8-bit RGBA pixels (rows top-down) as a PNG file.
bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height,
              std::string* error);
// Reads a PNG file into 8-bit RGBA, rows top-down (tests and tools check written files).
bool ReadPng(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height,
             std::string* error);

} // namespace orvex::gl
