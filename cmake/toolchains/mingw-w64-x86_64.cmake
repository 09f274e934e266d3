# Cross-building for 64-bit Windows on Debian with MinGW-w64 (Debian's mingw-w64 packages), for
# the game and for the libraries it carries (packaging/third-party/build-windows-libs).
#
# The posix thread variant of the compilers, since the game's pause is std::this_thread; every
# program and DLL takes the compiler's own runtime (libgcc, libstdc++, winpthread) in statically,
# so the package carries no compiler DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(dovrane_mingw_triplet x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${dovrane_mingw_triplet}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${dovrane_mingw_triplet}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${dovrane_mingw_triplet}-windres REQUIRED)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Headers and libraries only from the MinGW tree, never the build machine's; CMake package
# files also from the prefixes named in CMAKE_PREFIX_PATH (the libraries built for Windows).
set(CMAKE_FIND_ROOT_PATH /usr/${dovrane_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
