# Cross-builds the game for Debian armhf (32-bit ARMv7 with hardware floating point, as on the
# 32-bit Raspberry Pi OS of a Pi 2 or later):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
set(DOVRANE_CROSS_TRIPLET arm-linux-gnueabihf)
set(DOVRANE_CROSS_PROCESSOR armv7l)
set(DOVRANE_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
