// The frame clock over SDL's millisecond ticks.
#include "game/frame_clock.hpp"

#include <SDL.h>

#include <cmath>
#include <utility>

TimeSource sdl_time_source() {
    return TimeSource{[] { return SDL_GetTicks(); }, [](std::uint32_t ms) { SDL_Delay(ms); }};
}

FrameClock::FrameClock(TimeSource source) : source_(std::move(source)), mark_(source_.ticks()) {}

std::uint32_t FrameClock::period_ms(double speed) { return static_cast<std::uint32_t>(std::ceil(1000.0 / speed)); }

void FrameClock::wait(double speed) {
    const std::uint32_t period = period_ms(speed);
    // Unsigned arithmetic keeps the difference right across the tick counter's wrap-around.
    const std::uint32_t elapsed = source_.ticks() - mark_;
    if (period > elapsed) {
        source_.delay(period - elapsed);
    }
    mark_ = source_.ticks();
}
