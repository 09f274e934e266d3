# Shared part of the cross toolchains: Debian's cross compilers (crossbuild-essential-<arch>)
# with the target's libraries installed through multiarch (libsdl2-dev:<arch> and so on). Set
# DOVRANE_CROSS_TRIPLET, DOVRANE_CROSS_PROCESSOR and DOVRANE_CROSS_QEMU before including it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DOVRANE_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${DOVRANE_CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${DOVRANE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DOVRANE_CROSS_TRIPLET}-g++)

# Multiarch puts the target's libraries and CMake package files under /usr/lib/<triplet>, in
# the host's own tree, so "/" must be a search root beside the cross compiler's own.
set(CMAKE_FIND_ROOT_PATH /usr/${DOVRANE_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and GoogleTest's test discovery at build time) run under user-mode emulation.
# No -L: the target's loader and libc come from multiarch in /lib and /usr/lib/<triplet>, and
# mixing the cross compiler's own libc tree with them makes the emulated program hang.
set(CMAKE_CROSSCOMPILING_EMULATOR ${DOVRANE_CROSS_QEMU})
