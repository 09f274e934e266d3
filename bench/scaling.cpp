// What showing the board scaled costs: the game's own turns (events, logic, drawing, presenting,
// no waits) in its 800 x 600 window, drawn 1:1, against the same turns with the window made
// 1280 x 1024, as a fullscreen window manager makes it, where every frame is scaled into it.
// Rounds of each alternate, so a busy machine slows both sides alike; the ratio is the median of
// the per-round ratios.
//
// Usage: bench_scaling ROUNDS FRAMES   (run from the repository root, with a display)
// Prints: scaling driver=.. rounds=.. frames=.. one_to_one_cpu_us=.. scaled_cpu_us=.. cpu_ratio=..
//         one_to_one_wall_us=.. scaled_wall_us=.. wall_ratio=..
#include <SDL.h>
#include <SDL_ttf.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <vector>

#include "common/platform.hpp"
#include "game/game.hpp"
#include "game/window.hpp"
#include "tests/harness/statistics.hpp"

namespace {

using harness::median;

// A crash would add a second-long turn that says nothing about drawing.
void no_pause(std::chrono::milliseconds) {}

double cpu_us() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double wall_us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Cost {
    double cpu_us = 0;
    double wall_us = 0;
};

// Resizes the window as a window manager would and lets the game see it, then runs `frames`
// turns and returns their cost per frame.
Cost run_round(GameWindow& window, Game& game, int width, int height, long frames) {
    SDL_SetWindowSize(window.handle(), width, height);
    for (int settle = 0; settle < 200; ++settle) {
        game.process_events();
        SDL_Surface* surface = SDL_GetWindowSurface(window.handle());
        if (surface != nullptr && surface->w == width && surface->h == height) {
            break;
        }
        SDL_Delay(5);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window.handle());
    if (surface == nullptr || surface->w != width || surface->h != height) {
        throw std::runtime_error("the window did not take the size " + std::to_string(width) + " x " +
                                 std::to_string(height));
    }
    const double cpu_start = cpu_us();
    const double wall_start = wall_us();
    for (long frame = 0; frame < frames; ++frame) {
        game.process_events();
        game.run_logic();
        game.display_frame(window.screen());
        window.present();
    }
    return Cost{(cpu_us() - cpu_start) / frames, (wall_us() - wall_start) / frames};
}

void run(int rounds, long frames) {
    set_pause_function(no_pause);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    TTF_Init();
    {
        GameWindow window;
        Game game;
        run_round(window, game, 800, 600, frames / 4);  // warm the caches and the font file
        std::vector<double> direct_cpu, scaled_cpu, direct_wall, scaled_wall, cpu_ratios, wall_ratios;
        for (int round = 0; round < rounds; ++round) {
            const Cost direct = run_round(window, game, 800, 600, frames);
            const Cost scaled = run_round(window, game, 1280, 1024, frames);
            direct_cpu.push_back(direct.cpu_us);
            scaled_cpu.push_back(scaled.cpu_us);
            direct_wall.push_back(direct.wall_us);
            scaled_wall.push_back(scaled.wall_us);
            cpu_ratios.push_back(scaled.cpu_us / direct.cpu_us);
            wall_ratios.push_back(scaled.wall_us / direct.wall_us);
        }
        std::printf(
            "scaling driver=%s rounds=%d frames=%ld one_to_one_cpu_us=%.1f scaled_cpu_us=%.1f cpu_ratio=%.2f "
            "one_to_one_wall_us=%.1f scaled_wall_us=%.1f wall_ratio=%.2f\n",
            SDL_GetCurrentVideoDriver(), rounds, frames, median(direct_cpu), median(scaled_cpu), median(cpu_ratios),
            median(direct_wall), median(scaled_wall), median(wall_ratios));
    }
    TTF_Quit();
    SDL_Quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_scaling ROUNDS FRAMES\n");
        return EXIT_FAILURE;
    }
    try {
        run(std::atoi(argv[1]), std::atol(argv[2]));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_scaling: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
