// The Linux desktop's fatal report and drawing steps: the window shows each frame as it is
// presented, and SDL's own blitter blends the status line.
#include "game/system.hpp"

#include <SDL.h>

void show_fatal_report(const std::string&) {}

void let_the_frame_show() {}

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return SDL_BlitSurface(image, nullptr, screen, corner);
}
