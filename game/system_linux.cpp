// The Linux desktop's fatal report and drawing steps: the game draws in its window's surface,
// which shows each frame as it is presented, and SDL's own fill and blitter draw it.
#include "game/system.hpp"

#include <SDL.h>

void show_fatal_report(const std::string&) {}

SDL_Surface* page_frame() { return nullptr; }

void show_page_frame() {}

int fill_frame(SDL_Surface* screen, std::uint32_t color) { return SDL_FillRect(screen, nullptr, color); }

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return SDL_BlitSurface(image, nullptr, screen, corner);
}
