// Opening, drawing into and presenting the game's window, at its own size or scaled.
#include "game/window.hpp"

#include <SDL.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/constants.hpp"
#include "common/draw.hpp"
#include "common/sdl_error.hpp"
#include "game/failure.hpp"
#include "game/system.hpp"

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
        throw KnownFailure(FailureKind::no_display,
                           std::string("cannot open the window: no display found (SDL fell back to its ") + driver +
                               " video driver)");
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

// What to say when SDL gives no drawing surface and no reason either. The one case met in
// practice: a driver with no software framebuffer of its own (Wayland) after the player turned
// the accelerated one off.
std::string why_no_surface() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string named = driver != nullptr ? std::string("the ") + driver + " video driver" : "the video driver";
    const char* acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (acceleration != nullptr && !SDL_GetHintBoolean(SDL_HINT_FRAMEBUFFER_ACCELERATION, SDL_TRUE)) {
        return named + " has no software surface of its own, and SDL_FRAMEBUFFER_ACCELERATION=" + acceleration +
               " turns off the accelerated one";
    }
    return named + " offers no drawing surface for this window and gave no reason";
}

}  // namespace

FrameArea frame_area_in(int window_width, int window_height) {
    FrameArea area;
    // Compared cross-multiplied, so no rounding decides which side limits the frame.
    if (window_width * SCREEN_HEIGHT <= window_height * SCREEN_WIDTH) {
        area.width = window_width;
        area.height = window_width * SCREEN_HEIGHT / SCREEN_WIDTH;
    } else {
        area.height = window_height;
        area.width = window_height * SCREEN_WIDTH / SCREEN_HEIGHT;
    }
    area.x = (window_width - area.width) / 2;
    area.y = (window_height - area.height) / 2;
    return area;
}

void name_window_for_desktop() {
    // SDL 2 reads these from the environment when it starts, not as hints. The Wayland one is
    // the window's app_id, which compositors match to the entry's file name.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", DESKTOP_ID, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", DESKTOP_ID, 0);
}

void GameWindow::Destroyer::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

GameWindow::GameWindow() {
    require_visible_display();
    prefer_native_framebuffer();
    SDL_ClearError();
    window_.reset(
        SDL_CreateWindow(CAPTION, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, SCREEN_WIDTH, SCREEN_HEIGHT, 0));
    if (!window_) {
        // A video system that could not start, with SDL's reason why, found no desktop to show
        // anything on.
        const FailureKind kind = SDL_WasInit(SDL_INIT_VIDEO) == 0 ? FailureKind::no_display : FailureKind::other;
        throw KnownFailure(kind, SdlError("cannot open the window").what());
    }
}

GameWindow::~GameWindow() = default;

SDL_Surface* GameWindow::screen() {
    SDL_ClearError();  // so that a silent failure is not reported with an older call's text
    if (SDL_Surface* frame = page_frame()) {
        return frame;  // a browser tab's canvas
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) {
        throw SdlError("cannot get the window's drawing surface", why_no_surface());
    }
    drawing_scaled_ = surface->w != SCREEN_WIDTH || surface->h != SCREEN_HEIGHT;
    if (!drawing_scaled_) {
        return surface;
    }
    // The same pixel format as the window's, so that scaling is a plain nearest-pixel copy.
    if (!scaled_frame_ || scaled_frame_->format->format != surface->format->format) {
        scaled_frame_.reset(SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT,
                                                           surface->format->BitsPerPixel, surface->format->format));
        if (!scaled_frame_) {
            throw SdlError("cannot make the frame to scale into the window");
        }
        // A window format with an alpha channel would otherwise blend the frame into the bars.
        SDL_SetSurfaceBlendMode(scaled_frame_.get(), SDL_BLENDMODE_NONE);
    }
    return scaled_frame_.get();
}

void GameWindow::present() {
    if (page_frame() != nullptr) {
        show_page_frame();
        return;
    }
    if (drawing_scaled_) {
        SDL_ClearError();
        // The surface screen() saw: no events are read between the two calls, so SDL has not
        // replaced it.
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        if (surface == nullptr) {
            throw SdlError("cannot get the window's drawing surface", why_no_surface());
        }
        const FrameArea area = frame_area_in(surface->w, surface->h);
        const Uint32 bars = SDL_MapRGB(surface->format, LETTERBOX.r, LETTERBOX.g, LETTERBOX.b);
        // The bars beside or above and below the frame; the frame covers the rest.
        const SDL_Rect before =
            area.width < surface->w ? SDL_Rect{0, 0, area.x, surface->h} : SDL_Rect{0, 0, surface->w, area.y};
        const SDL_Rect after = area.width < surface->w
                                   ? SDL_Rect{area.x + area.width, 0, surface->w - area.x - area.width, surface->h}
                                   : SDL_Rect{0, area.y + area.height, surface->w, surface->h - area.y - area.height};
        SDL_Rect target{area.x, area.y, area.width, area.height};
        if (fill_area(surface, &before, bars) != 0 || fill_area(surface, &after, bars) != 0 ||
            (area.width > 0 && area.height > 0 &&
             SDL_BlitScaled(scaled_frame_.get(), nullptr, surface, &target) != 0)) {
            throw SdlError("cannot scale the frame into the window");
        }
    }
    SDL_ClearError();
    if (SDL_UpdateWindowSurface(window_.get()) != 0) {
        throw SdlError("cannot present the frame");
    }
}
