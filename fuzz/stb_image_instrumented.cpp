// The image decoder library compiled from its header into the image fuzz target, so that its
// code carries the coverage counters and sanitizers of the fuzz build (the system's shared copy
// has neither, and the fuzzer would be blind inside it). These definitions take the place of the
// shared library's for this executable.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
