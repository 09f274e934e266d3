// Opening, drawing into and presenting the game's window.
#include "game/window.hpp"

#include <SDL.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/constants.hpp"
#include "common/sdl_error.hpp"

namespace {

constexpr const char* CAPTION = "Dovrane";

bool driver_was_requested() {
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    return requested != nullptr && *requested != '\0';
}

// With no display SDL quietly picks a driver that shows nothing; unless someone asked for
// such a driver, the game would run unseen for ever.
void require_visible_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || driver_was_requested()) {
        return;  // an uninitialised video system makes window creation itself fail and say why
    }
    if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        throw std::runtime_error(std::string("cannot open the window: no display found (SDL fell back to its ") +
                                 driver + " video driver)");
    }
}

// On X11 SDL would otherwise draw the window surface through OpenGL, which without a GPU costs
// far more CPU, memory and start-up time than the plain shared-memory framebuffer.
void prefer_native_framebuffer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // a player's own setting still wins
    }
}

}  // namespace

void GameWindow::Destroyer::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

GameWindow::GameWindow() {
    require_visible_display();
    prefer_native_framebuffer();
    window_.reset(SDL_CreateWindow(CAPTION, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, SCREEN_WIDTH,
                                   SCREEN_HEIGHT, 0));
    if (!window_) {
        throw SdlError("cannot open the window");
    }
}

SDL_Surface* GameWindow::screen() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) {
        throw SdlError("cannot get the window's drawing surface");
    }
    return surface;
}

void GameWindow::present() {
    if (SDL_UpdateWindowSurface(window_.get()) != 0) {
        throw SdlError("cannot present the frame");
    }
}
