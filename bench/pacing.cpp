// Runs the game's own turn (events, logic, drawing, presenting) paced by the real frame clock on
// SDL's ticks, with the speed held at one value, and reports the intervals between the ends of
// successive waits as a steady clock sees them, and as the clock's own marks in SDL ticks do.
//
// Usage: bench_pacing SPEED INTERVALS   (run from the repository root, with a display)
// Prints: speed=.. intervals=.. mean_us=.. min_us=.. max_us=.. below=.. min_ticks=.. max_ticks=..
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <vector>

#include "common/platform.hpp"
#include "game/frame_clock.hpp"
#include "game/game.hpp"
#include "game/window.hpp"

namespace {

// A crash would add a second-long turn that says nothing about the clock.
void no_pause(std::chrono::milliseconds) {}

struct WaitEnd {
    std::chrono::steady_clock::time_point at;
    std::uint32_t ticks;
};

void run(double speed, long intervals) {
    set_pause_function(no_pause);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    TTF_Init();
    std::vector<WaitEnd> ends;
    ends.reserve(static_cast<std::size_t>(intervals) + 1);
    {
        GameWindow window;
        // SDL's own ticks and delay, watched: the last tick count the clock read is its mark.
        const TimeSource sdl = sdl_time_source();
        std::uint32_t mark = 0;
        FrameClock clock(TimeSource{[&] { return mark = sdl.ticks(); }, sdl.delay});
        Game game;
        while (ends.size() <= static_cast<std::size_t>(intervals)) {
            if (game.process_events()) {
                break;
            }
            game.run_logic();
            game.display_frame(window.screen());
            window.present();
            clock.wait(speed);
            ends.push_back({std::chrono::steady_clock::now(), mark});
        }
    }
    TTF_Quit();
    SDL_Quit();

    const double limit_us = 1e6 / speed;
    double sum_us = 0;
    double min_us = 1e300;
    double max_us = 0;
    long below = 0;
    std::uint32_t min_ticks = UINT32_MAX;
    std::uint32_t max_ticks = 0;
    for (std::size_t i = 1; i < ends.size(); ++i) {
        const double us = std::chrono::duration<double, std::micro>(ends[i].at - ends[i - 1].at).count();
        const std::uint32_t ticks = ends[i].ticks - ends[i - 1].ticks;
        sum_us += us;
        min_us = std::min(min_us, us);
        max_us = std::max(max_us, us);
        below += us < limit_us ? 1 : 0;
        min_ticks = std::min(min_ticks, ticks);
        max_ticks = std::max(max_ticks, ticks);
    }
    const long counted = static_cast<long>(ends.size()) - 1;
    if (counted < 1) {
        throw std::runtime_error("no interval was measured");
    }
    std::printf("speed=%g intervals=%ld mean_us=%.1f min_us=%.1f max_us=%.1f below=%ld min_ticks=%u max_ticks=%u\n",
                speed, counted, sum_us / counted, min_us, max_us, below, min_ticks, max_ticks);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_pacing SPEED INTERVALS\n");
        return EXIT_FAILURE;
    }
    try {
        run(std::atof(argv[1]), std::atol(argv[2]));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_pacing: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
