// Runs the game's own turn (events, logic, drawing, presenting) paced by the real frame clock on
// SDL's ticks, with the speed held at one value, and reports the intervals between the ends of
// successive waits as a steady clock sees them, and as the clock's own marks in SDL ticks do.
//
// Each crash makes a long turn: its pause lasts two periods here (not a second), so that a clock
// which made up lost time after it would show as a run of short intervals. The intervals that
// hold a crash are counted apart (long_turns) and left out of the mean and the maximum.
//
// With `floor` after them, no game runs: the loop only sleeps the rounded-up period with SDL's
// delay, back to back, and reports the same figures. Run beside the game, that shows how late
// this machine's sleeps end at the time, which the game's waits cannot end sooner than.
//
// Usage: bench_pacing SPEED INTERVALS [floor]   (run from the repository root, with a display)
// Prints: speed=.. intervals=.. long_turns=.. mean_us=.. min_us=.. max_us=.. below=.. limit_ticks=..
//         min_ticks=.. max_ticks=..
// `below` counts the intervals shorter than the limit this design can meet: the period rounded up
// to whole milliseconds, less one tick, worked out here and not by the clock under measurement,
// and counted in SDL's ticks between the clock's marks, the time the clock itself can see.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/platform.hpp"
#include "game/frame_clock.hpp"
#include "game/game.hpp"
#include "game/window.hpp"

namespace {

std::chrono::milliseconds long_turn_pause{0};
bool paused_this_turn = false;

void short_crash_pause(std::chrono::milliseconds) {
    paused_this_turn = true;
    SDL_Delay(static_cast<std::uint32_t>(long_turn_pause.count()));
}

struct WaitEnd {
    std::chrono::steady_clock::time_point at;
    std::uint32_t ticks;
    bool after_pause;  // the turn that ended here held a crash pause
};

void run(double speed, long intervals, bool floor) {
    // Whole ticks and delays: the mark is read somewhere within a tick, so a correct wait may end
    // one tick short of the rounded-up period, never more.
    const double rounded_up_ms = std::ceil(1000.0 / speed);
    const std::uint32_t limit_ticks = static_cast<std::uint32_t>(rounded_up_ms) - 1;
    long_turn_pause = std::chrono::milliseconds(static_cast<long>(2 * rounded_up_ms));
    set_pause_function(short_crash_pause);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    TTF_Init();
    std::vector<WaitEnd> ends;
    ends.reserve(static_cast<std::size_t>(intervals) + 1);
    if (floor) {
        while (ends.size() <= static_cast<std::size_t>(intervals)) {
            SDL_Delay(static_cast<std::uint32_t>(rounded_up_ms));
            ends.push_back({std::chrono::steady_clock::now(), SDL_GetTicks(), false});
        }
    } else {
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
            paused_this_turn = false;
            game.run_logic();
            game.display_frame(window.screen());
            window.present();
            clock.wait(speed);
            ends.push_back({std::chrono::steady_clock::now(), mark, paused_this_turn});
        }
    }
    TTF_Quit();
    SDL_Quit();

    double sum_us = 0;
    double min_us = 1e300;
    double max_us = 0;
    long below = 0;
    long long_turns = 0;
    std::uint32_t min_ticks = UINT32_MAX;
    std::uint32_t max_ticks = 0;
    for (std::size_t i = 1; i < ends.size(); ++i) {
        const double us = std::chrono::duration<double, std::micro>(ends[i].at - ends[i - 1].at).count();
        const std::uint32_t ticks = ends[i].ticks - ends[i - 1].ticks;
        min_us = std::min(min_us, us);
        below += ticks < limit_ticks ? 1 : 0;
        min_ticks = std::min(min_ticks, ticks);
        if (ends[i].after_pause) {
            ++long_turns;
            continue;
        }
        sum_us += us;
        max_us = std::max(max_us, us);
        max_ticks = std::max(max_ticks, ticks);
    }
    const long counted = static_cast<long>(ends.size()) - 1;
    if (counted - long_turns < 1) {
        throw std::runtime_error("no interval without a crash was measured");
    }
    std::printf(
        "speed=%g intervals=%ld long_turns=%ld mean_us=%.1f min_us=%.1f max_us=%.1f below=%ld limit_ticks=%u "
        "min_ticks=%u max_ticks=%u\n",
        speed, counted, long_turns, sum_us / (counted - long_turns), min_us, max_us, below, limit_ticks, min_ticks,
        max_ticks);
}

}  // namespace

int main(int argc, char** argv) {
    const bool floor = argc == 4 && std::string(argv[3]) == "floor";
    if (argc != 3 && !floor) {
        std::fprintf(stderr, "usage: bench_pacing SPEED INTERVALS [floor]\n");
        return EXIT_FAILURE;
    }
    try {
        run(std::atof(argv[1]), std::atol(argv[2]), floor);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_pacing: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
