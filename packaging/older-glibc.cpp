// Only in the portable tarball, in its program and (as a static archive) in the libraries it
// carries: the glibc functions newer than 2.34 that the build would otherwise ask for, written on
// ones glibc 2.34 has, so that the tarball asks no more of glibc than 2.34 on whichever release
// it is built. The C++ runtime seeds std::random_device through arc4random (glibc 2.36); glibc
// 2.38's headers route strtol, sscanf and their kin to C23 versions and give fmod a new version.
#include <features.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#ifndef DOVRANE_OLDER_GLIBC_FOR_C_LIBRARIES  // SDL2 and FreeType seed nothing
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
#endif

#if __GLIBC_PREREQ(2, 38)
// The functions as glibc 2.34 has them, under their own names: the headers' redirection to the
// C23 names (which also read "0b" binary numbers, a form nothing here writes) is for calls alone.
extern "C" long c17_strtol(const char*, char**, int) __asm__("strtol");
extern "C" unsigned long c17_strtoul(const char*, char**, int) __asm__("strtoul");
extern "C" long long c17_strtoll(const char*, char**, int) __asm__("strtoll");
extern "C" unsigned long long c17_strtoull(const char*, char**, int) __asm__("strtoull");
extern "C" int c17_vsscanf(const char*, const char*, va_list) __asm__("vsscanf");

extern "C" long __isoc23_strtol(const char* text, char** end, int base) { return c17_strtol(text, end, base); }
extern "C" unsigned long __isoc23_strtoul(const char* text, char** end, int base) {
    return c17_strtoul(text, end, base);
}
extern "C" long long __isoc23_strtoll(const char* text, char** end, int base) { return c17_strtoll(text, end, base); }
extern "C" unsigned long long __isoc23_strtoull(const char* text, char** end, int base) {
    return c17_strtoull(text, end, base);
}
extern "C" int __isoc23_vsscanf(const char* text, const char* format, va_list arguments) {
    return c17_vsscanf(text, format, arguments);
}
extern "C" int __isoc23_sscanf(const char* text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int converted = c17_vsscanf(text, format, arguments);
    va_end(arguments);
    return converted;
}

// fmod and fmodf under the version that each architecture's glibc first had (2.38 added a faster
// one under a new version on x86_64).
#if defined(__x86_64__)
#define DOVRANE_GLIBC_BASE "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define DOVRANE_GLIBC_BASE "GLIBC_2.17"
#elif defined(__arm__)
#define DOVRANE_GLIBC_BASE "GLIBC_2.4"
#endif
#ifdef DOVRANE_GLIBC_BASE
extern "C" double fmod_first(double, double);
extern "C" float fmodf_first(float, float);
__asm__(".symver fmod_first, fmod@" DOVRANE_GLIBC_BASE);
__asm__(".symver fmodf_first, fmodf@" DOVRANE_GLIBC_BASE);
extern "C" double fmod(double x, double y) noexcept { return fmod_first(x, y); }
extern "C" float fmodf(float x, float y) noexcept { return fmodf_first(x, y); }
#endif
#endif
