// How long each turn of the game's loop must last at each length of the snake: 1000 / speed
// milliseconds at speed (20 + length) / 4, rounded up to a whole millisecond. Written out by hand
// so that a frame clock that rounds otherwise fails the tests that pace whole runs.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace reliability {

inline constexpr int FIRST_TABLED_LENGTH = 2;
inline constexpr std::array<std::uint32_t, 80> PERIOD_MS_BY_LENGTH{
    182, 174, 167, 160, 154, 149, 143, 138, 134, 130,  // lengths 2 to 11
    125, 122, 118, 115, 112, 109, 106, 103, 100, 98,   // lengths 12 to 21
    96,  94,  91,  89,  87,  86,  84,  82,  80,  79,   // lengths 22 to 31
    77,  76,  75,  73,  72,  71,  69,  68,  67,  66,   // lengths 32 to 41
    65,  64,  63,  62,  61,  60,  59,  58,  58,  57,   // lengths 42 to 51
    56,  55,  55,  54,  53,  52,  52,  51,  50,  50,   // lengths 52 to 61
    49,  49,  48,  48,  47,  46,  46,  45,  45,  44,   // lengths 62 to 71
    44,  44,  43,  43,  42,  42,  41,  41,  40,  40,   // lengths 72 to 81
};

// Throws when the table does not reach `length`, so a run that outgrows it fails and says so.
inline std::uint32_t expected_period_ms(int length) {
    const int index = length - FIRST_TABLED_LENGTH;
    if (index < 0 || index >= static_cast<int>(PERIOD_MS_BY_LENGTH.size())) {
        throw std::out_of_range("no expected period for length " + std::to_string(length));
    }
    return PERIOD_MS_BY_LENGTH[static_cast<std::size_t>(index)];
}

}  // namespace reliability
