# Cross-compiling for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix): the -posix compilers
# have std::thread. Programs are linked statically, so that they need no MinGW DLLs beside them (under Wine too).
#   cmake -S tests/win32 -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tavrel_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tavrel_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tavrel_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${tavrel_mingw_prefix}-windres)

# Libraries and headers from the MinGW-w64 tree only; programs (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${tavrel_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
