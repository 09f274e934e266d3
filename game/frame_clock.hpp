// Paces the frame loop: at most `speed` turns a second, with no catching up after a slow turn.
#pragma once

#include <cstdint>
#include <functional>

// Millisecond tick count and sleep; SDL's in the game, a fake in the tests.
struct TimeSource {
    std::function<std::uint32_t()> ticks;
    std::function<void(std::uint32_t)> delay;
};

TimeSource sdl_time_source();

class FrameClock {
public:
    // The moment of construction is the first mark.
    explicit FrameClock(TimeSource source = sdl_time_source());

    // Sleeps out what is left of the period 1000 / `speed` since the last mark, then takes a
    // new mark.
    void wait(double speed);

    // The period in whole milliseconds, rounded up so the loop never runs faster than `speed`.
    static std::uint32_t period_ms(double speed);

private:
    TimeSource source_;
    std::uint32_t mark_;
};
