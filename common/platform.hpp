// The process-wide random source, the blocking pause and the few places where the game meets the
// system it runs on (a desktop or a browser tab). Tests reseed the random source and replace the
// pause, so no test has to wait.
#pragma once

#include <chrono>
#include <random>

// One generator for the whole process, seeded differently on every start.
std::mt19937& random_engine();

// Blocks the calling thread for `duration` (a real sleep unless a stand-in is installed). In a
// browser tab the game's one thread is the page's, so the sleep hands the page back to the
// browser for that long instead of holding it.
void pause_for(std::chrono::milliseconds duration);

using PauseFunction = void (*)(std::chrono::milliseconds);

// Installs `replacement` as what pause_for does and returns the one it replaces.
PauseFunction set_pause_function(PauseFunction replacement);

// Called right after each frame is presented. A desktop window shows the frame already; a
// browser shows it only once the page has handed control back, so there this waits until the
// browser has painted it.
void let_the_frame_show();

struct SDL_Rect;
struct SDL_Surface;

// Blends `image` onto `screen` with its top-left corner at `corner`: SDL_BlitSurface on the
// desktop; in the browser the same arithmetic as SDL's blitter on an x86-64 desktop, so that the
// page draws the line as the desktop game does. Returns 0 or, on failure, a negative number with
// SDL's reason set.
int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner);

// The browser's blend_image, built everywhere so that the desktop's tests can hold it against
// SDL's own blitter.
int blend_image_as_on_x86_64(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner);

