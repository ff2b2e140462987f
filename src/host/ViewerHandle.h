#pragma once

#include <host/Viewer.h>

#include <memory>

// The object behind the C API's opaque handle; every file of the C API shares this definition.
struct orvex3d_viewer {
    std::unique_ptr<orvex::Viewer> viewer;
};
