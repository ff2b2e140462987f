#pragma once

#include <cstdint>

namespace orvex::gl {

// GL objects a device has made and not deleted yet, by kind. A leak check compares two
// moments: a scene drawn and gone again must leave every count where it was before.
struct GLObjectCounts {
    int64_t buffers = 0;
    int64_t textures = 0;
    int64_t programs = 0;
    int64_t framebuffers = 0;
    int64_t renderbuffers = 0;
    int64_t vertexArrays = 0;

    bool operator==(const GLObjectCounts&) const = default;
};

} // namespace orvex::gl
