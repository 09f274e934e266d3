// Only in the portable tarball's program: the one glibc function newer than 2.34 that the C++
// runtime linked into it calls (std::random_device seeds through arc4random, from glibc 2.36),
// written on the kernel's random source, so that the tarball asks no more of glibc than 2.34.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" std::uint32_t arc4random() noexcept {
    std::uint32_t value = 0;
    // A read of four bytes is never cut short; it only waits, once, for the kernel's pool at boot.
    while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        if (errno != EINTR) {
            std::abort();
        }
    }
    return value;
}
