# ORVEX_FUZZ: every library is built with coverage counters and the address and undefined
# behaviour sanitizers, so libFuzzer sees (and checks) the code it feeds, not only the harness.
# The fuzz targets alone link the libFuzzer runtime (-fsanitize=fuzzer, in fuzz/).
# Undefined behaviour stays recoverable at compile time: -fno-sanitize-recover turns each check's
# report into a no-return block, which the coverage pass leaves out, and costs about half the
# coverage the fuzzer sees. scripts/fuzz makes a report fatal at run time instead
# (UBSAN_OPTIONS=halt_on_error=1).
option(ORVEX_FUZZ "Instrument the whole build for the libFuzzer targets (clang only)" OFF)

if(ORVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVEX_FUZZ needs clang (cmake --preset fuzz)")
  endif()
  if(ORVEX_SANITIZE)
    message(FATAL_ERROR "ORVEX_FUZZ already carries the sanitizers; leave ORVEX_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ORVEX_FUZZ)
  # Third-party headers whose known, harmless reports would stop every run (listed in the file).
  add_compile_options(-fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/sanitizer_ignore.txt)
endif()
