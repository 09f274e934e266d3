// The game's one window: opened with its caption and fixed size, drawn through its surface.
// A window manager may give the window another size all the same (tiling, fullscreen); the
// board is then shown whole, scaled to fit, with bars round it.
#pragma once

#include <memory>

#include "common/sdl_handles.hpp"

// Where the 800 x 600 frame goes in a window of the given size: the largest rectangle of the
// frame's 4:3 shape that fits, centred.
struct FrameArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameArea&, const FrameArea&) = default;
};
FrameArea frame_area_in(int window_width, int window_height);

// The desktop's name for the game's window, which docks and menus match to its entry
// (org.dovrane.Dovrane.desktop): WM_CLASS on X11, the app_id on Wayland.
inline constexpr const char* DESKTOP_ID = "org.dovrane.Dovrane";

// Tells the video system, before SDL starts, which name to give the window. A name the player
// set in the environment stays.
void name_window_for_desktop();

class GameWindow {
public:
    // Opens the 800 x 600 "Dovrane" window; throws SdlError when there is no display to show it
    // on or the window cannot be created.
    GameWindow();
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The 800 x 600 frame to draw on. In a browser tab this is the page's frame (page_frame() in
    // game/system.hpp). While the window is 800 x 600 this is the window's own surface, drawn
    // 1:1; otherwise it is a frame of the game's own that present() scales into the window.
    // Fetched anew each time: SDL replaces the window's surface when a window manager changes
    // the window's size, and a stale one would make presenting fail.
    SDL_Surface* screen();
    // Shows the frame that screen() gave last; in a browser tab, waits until it is painted.
    void present();

    // For tests and benchmarks that change the window's size as a window manager would.
    SDL_Window* handle() const { return window_.get(); }

private:
    struct Destroyer {
        void operator()(SDL_Window* window) const;
    };
    std::unique_ptr<SDL_Window, Destroyer> window_;
    // Made the first time the window has another size than the frame, then kept.
    SurfacePtr scaled_frame_;
    bool drawing_scaled_ = false;
};
