# Cross-builds the game for Debian arm64 (64-bit Raspberry Pi OS and other 64-bit ARM boards):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake
set(DOVRANE_CROSS_TRIPLET aarch64-linux-gnu)
set(DOVRANE_CROSS_PROCESSOR aarch64)
set(DOVRANE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
