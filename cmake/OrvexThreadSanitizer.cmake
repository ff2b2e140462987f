# ThreadSanitizer build (the tsan preset): finds data races between viewers running on their own
# threads in one process. It cannot be combined with ORVEX_SANITIZE (AddressSanitizer).
option(ORVEX_TSAN "Build with ThreadSanitizer" OFF)
if(ORVEX_TSAN)
  if(ORVEX_SANITIZE)
    message(FATAL_ERROR "ORVEX_TSAN and ORVEX_SANITIZE cannot be used together")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
