// The process-wide random source, the blocking pause and the few places where the game meets the
// system it runs on (a desktop or a browser tab). Tests reseed the random source and replace the
// pause, so no test has to wait.
#pragma once

#include <chrono>
#include <cstdint>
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

struct SDL_Rect;
struct SDL_Surface;

// In a browser tab, the 800 x 600 frame the game draws in instead of its window's surface, laid
// out as the canvas holds its pixels; nullptr on the desktop. Made on first use; throws SdlError
// if it cannot be made.
SDL_Surface* page_frame();

// Puts page_frame() on the page's canvas and waits until the browser has painted it: a browser
// shows a frame only once the page has handed control back. (A desktop window shows the frame
// as soon as SDL has presented it.)
void show_page_frame();

// Fills the whole of `screen` (no clip rectangle set) with `color`, a value of its pixel format:
// SDL_FillRect on the desktop; in the browser, where SDL has no vector code and stores pixel by
// pixel, fill_by_row_copies. Returns 0 or, on failure, a negative number with SDL's reason set.
int fill_frame(SDL_Surface* screen, std::uint32_t color);

// The browser's fill_frame, built everywhere so that the desktop's tests can hold it against
// SDL's own fill: SDL fills the first row, and memcpy copies it down in blocks that double each
// time, ten copies for 600 rows, which emscripten's memcpy hands to the browser's native copy.
int fill_by_row_copies(SDL_Surface* screen, std::uint32_t color);

// Blends `image` onto `screen` with its top-left corner at `corner`: SDL_BlitSurface on the
// desktop; in the browser the same arithmetic as SDL's blitter on an x86-64 desktop, so that the
// page draws the line as the desktop game does. Returns 0 or, on failure, a negative number with
// SDL's reason set.
int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner);

// The browser's blend_image, built everywhere so that the desktop's tests can hold it against
// SDL's own blitter.
int blend_image_as_on_x86_64(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner);

