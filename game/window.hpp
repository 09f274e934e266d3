// The game's one window: opened with its caption and fixed size, drawn through its surface.
#pragma once

#include <memory>

struct SDL_Surface;
struct SDL_Window;

class GameWindow {
public:
    // Opens the 800 x 600 "Dovrane" window; throws SdlError when there is no display to show it
    // on or the window cannot be created.
    GameWindow();

    // The frame to draw on. Fetched anew each time: SDL replaces the surface when a window
    // manager changes the window's size, and a stale one would make presenting fail.
    SDL_Surface* screen();
    void present();

private:
    struct Destroyer {
        void operator()(SDL_Window* window) const;
    };
    std::unique_ptr<SDL_Window, Destroyer> window_;
};
