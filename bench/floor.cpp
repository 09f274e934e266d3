// The floor the game is measured against: only the work that any program drawing the game's frame
// must do, straight on SDL, with none of the game's own code around it.
//
// Usage: bench_floor [--start-timer] [TURNS]   (20000 turns unless given; run from the repository
// root). --start-timer also starts SDL's timer subsystem, as the game does, which the frame
// itself does not need: the suite uses it to show what that costs.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/constants.hpp"
#include "game/asset_path.hpp"
#include "game/font_file.hpp"
#include "game/status_line.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_floor: %s: %s\n", what, SDL_GetError());
    std::exit(EXIT_FAILURE);
}

void fill(SDL_Surface* screen, const SDL_Rect* area, Color color) {
    if (SDL_FillRect(screen, area, SDL_MapRGB(screen->format, color.r, color.g, color.b)) != 0) {
        fail("cannot fill the frame");
    }
}

void fill_square(SDL_Surface* screen, int x, int y, Color color) {
    const SDL_Rect square{x, y, GRID_SIZE, GRID_SIZE};
    fill(screen, &square, color);
}

}  // namespace

int main(int argc, char** argv) {
    long turns = 20000;
    Uint32 subsystems = SDL_INIT_VIDEO;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--start-timer") == 0) {
            subsystems |= SDL_INIT_TIMER;
        } else {
            turns = std::atol(argv[i]);
        }
    }

    SDL_Init(subsystems);
    TTF_Init();
    // The cheapest way to an X11 window's pixels; an explicit setting still wins.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_Window* window = SDL_CreateWindow("Dovrane floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    if (window == nullptr) {
        fail("cannot open the window");
    }
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen == nullptr) {
        fail("cannot get the window's surface");
    }

    // A fresh snake after its first move, and the food.
    const SDL_Color ink{GRAY.r, GRAY.g, GRAY.b, SDL_ALPHA_OPAQUE};
    const Color head{100, 150, 0};
    const Color tail{150, 150, 150};
    for (long turn = 0; turn < turns; ++turn) {
        fill(screen, nullptr, WHITE);

        TTF_Font* font = TTF_OpenFont(FONT_FILE, FONT_POINT_SIZE);
        if (font == nullptr) {
            fail("cannot open the font");
        }
        SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Length: 2    Speed: 5.5", ink);
        if (text == nullptr) {
            fail("cannot render the text");
        }
        SDL_Rect corner{STATUS_LINE_X, STATUS_LINE_Y, 0, 0};
        if (SDL_BlitSurface(text, nullptr, screen, &corner) != 0) {
            fail("cannot draw the text");
        }
        SDL_FreeSurface(text);
        TTF_CloseFont(font);

        fill_square(screen, SCREEN_WIDTH / 2 + GRID_SIZE, SCREEN_HEIGHT / 2, head);
        fill_square(screen, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2, tail);
        fill_square(screen, 5 * GRID_SIZE, 7 * GRID_SIZE, ORANGE);

        if (SDL_UpdateWindowSurface(window) != 0) {
            fail("cannot present the frame");
        }
    }

    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return EXIT_SUCCESS;
}
