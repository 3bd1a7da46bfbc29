# Cross build for 64-bit Windows with MinGW-w64 (posix thread model, so
# std::thread and std::mutex work), linked statically so that the .exe
# needs no MinGW DLL beside it. Programs built here run under Wine, which
# CTest and gtest_discover_tests use as the emulator.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Debian: g++-mingw-w64-x86-64-posix, wine, wine64.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static also takes winpthread in statically: without it the posix thread
# model leaves libwinpthread-1.dll as a dependency.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Wine keeps its state in a prefix of the build's own, so that a build never
# touches ~/.wine and a fresh build starts from a known Windows. The wrapper
# creates it on first use without any window or question. The toolchain file
# is read again inside try_compile projects, where CMAKE_BINARY_DIR is a
# scratch folder: the cache variable keeps the first answer.
if(NOT DEFINED VANTRY_WINEPREFIX)
  set(VANTRY_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
      "Wine prefix the cross-built programs run in")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTRY_WINEPREFIX)
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${VANTRY_WINEPREFIX}")
