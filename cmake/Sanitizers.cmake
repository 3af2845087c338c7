# Sanitized builds: AddressSanitizer and UndefinedBehaviorSanitizer, or ThreadSanitizer, on everything that links
# tavrel_options.
# TAVREL_FUZZ (clang only) adds libFuzzer's coverage instrumentation and builds the fuzz binaries (tests/fuzz).
option(TAVREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TAVREL_TSAN "Build with ThreadSanitizer (not together with TAVREL_SANITIZE)" OFF)
option(TAVREL_FUZZ "Build the libFuzzer binaries of the document readers (clang; implies TAVREL_SANITIZE)" OFF)

if(TAVREL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVREL_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
endif()

if(TAVREL_SANITIZE OR TAVREL_FUZZ)
    # Any report ends the process, so that a test run cannot pass over it.
    target_compile_options(tavrel_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(tavrel_options INTERFACE -fsanitize=address,undefined)
endif()
if(TAVREL_TSAN)
    if(TAVREL_SANITIZE OR TAVREL_FUZZ)
        message(FATAL_ERROR "TAVREL_TSAN cannot be combined with TAVREL_SANITIZE or TAVREL_FUZZ")
    endif()
    target_compile_options(tavrel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(tavrel_options INTERFACE -fsanitize=thread)
endif()
if(TAVREL_FUZZ)
    target_compile_options(tavrel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
