# ORVEX_FUZZ: every library is built with coverage counters and the address and undefined
# behaviour sanitizers, so libFuzzer sees (and checks) the code it feeds, not only the harness.
# The fuzz targets alone link the libFuzzer runtime (-fsanitize=fuzzer, in fuzz/).
# Every sanitizer report is fatal where it is compiled (-fno-sanitize-recover=all), so a report
# of undefined behaviour stops the run with its input saved whoever starts the target, not only
# when the run-time option halt_on_error is set. The report blocks become no-return calls the
# coverage pass does not count; they are never reached by an input that has no fault, so the
# fuzzer loses no edge it could have steered by. cmake/fuzz-ignorelist.txt names the few checks
# left out, in code that is not ours.
option(ORVEX_FUZZ "Instrument the whole build for the libFuzzer targets (clang only)" OFF)

if(ORVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVEX_FUZZ needs clang (cmake --preset fuzz)")
  endif()
  if(ORVEX_SANITIZE)
    message(FATAL_ERROR "ORVEX_FUZZ already carries the sanitizers; leave ORVEX_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/cmake/fuzz-ignorelist.txt
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(ORVEX_FUZZ)
  # Third-party headers whose known, harmless reports would stop every run (listed in the file).
  add_compile_options(-fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/sanitizer_ignore.txt)
endif()
