// Blending an image onto a frame with the arithmetic of SDL's blitter on an x86-64 desktop, in
// portable code: the browser's SDL has only its portable blitter, which rounds otherwise.
#pragma once

struct SDL_Rect;
struct SDL_Surface;

// The browser's blend_image (game/system.hpp), built everywhere so that the desktop's tests can
// hold it against SDL's own blitter. Returns 0 or, on failure, a negative number with SDL's
// reason set.
int blend_image_as_on_x86_64(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner);
