// Program entry: starts SDL, opens the window and runs the frame loop until the window closes.
// The game's own main is the entry point on every system (no SDL2main), so it tells SDL that
// whatever set-up SDL's main would have done is done.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "common/sdl_error.hpp"
#include "game/failure.hpp"
#include "game/frame_clock.hpp"
#include "game/game.hpp"
#include "game/system.hpp"
#include "game/turn.hpp"
#include "game/window.hpp"

namespace {

void play() {
    SDL_SetMainReady();
    name_window_for_desktop();
    // A facility that failed to start makes its first use fail, with SDL's reason.
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    TTF_Init();
    {
        GameWindow window;
        FrameClock clock;
        Game game;
        bool done = false;
        while (!done) {
            done = play_turn(game, window, clock);
        }
    }
    TTF_Quit();
    SDL_Quit();
}

}  // namespace

int main() {
    try {
        play();
    } catch (const std::exception& failure) {
        const std::string report = "dovrane: " + single_line(failure.what());
        std::cerr << report << std::endl;
        show_fatal_report(report, kind_of(failure));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
