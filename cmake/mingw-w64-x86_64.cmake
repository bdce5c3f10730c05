# Cross-compiles Tabulon for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix),
# and runs what it builds (the tests, their discovery) under Wine:
#
#   cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The tests need GoogleTest built by this compiler: by default from the source Debian's
# googletest package ships (TABULON_GTEST_SOURCE_DIR, /usr/src/googletest).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABULON_MINGW_PREFIX x86_64-w64-mingw32)
# The posix flavour: std::thread and friends, which GoogleTest uses.
find_program(CMAKE_CXX_COMPILER NAMES ${TABULON_MINGW_PREFIX}-g++-posix ${TABULON_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${TABULON_MINGW_PREFIX}-gcc-posix ${TABULON_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${TABULON_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TABULON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable is self-contained: no libstdc++, libgcc or winpthread DLL to find at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TABULON_WINE NAMES wine wine64)
if(TABULON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABULON_WINE})
endif()
