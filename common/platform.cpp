// The shared random generator, the replaceable blocking pause and the hooks where the desktop and
// the browser differ. Everything the browser build needs of its own lies in this file.
#include "common/platform.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "common/constants.hpp"
#include "common/sdl_error.hpp"
#include "common/sdl_handles.hpp"
#else
#include <thread>
#endif

namespace {

#ifdef __EMSCRIPTEN__

// Asyncify unwinds to the browser and resumes here later; a thread sleep would spin instead.
void sleep_thread(std::chrono::milliseconds duration) { emscripten_sleep(static_cast<unsigned>(duration.count())); }

// The browser paints after its animation-frame callbacks; resuming from a task queued in one of
// them comes back only once that paint is done. A hidden tab has no animation frames, so a
// timer ends the wait there.
EM_ASYNC_JS(void, wait_for_paint, (), {
    await new Promise(resolve => {
        let resumed = false;
        const resume = () => {
            if (!resumed) {
                resumed = true;
                resolve();
            }
        };
        requestAnimationFrame(() => setTimeout(resume, 0));
        setTimeout(resume, 100);
    });
});

#else

void sleep_thread(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

#endif

PauseFunction current_pause_function = sleep_thread;

}  // namespace

std::mt19937& random_engine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

void pause_for(std::chrono::milliseconds duration) { current_pause_function(duration); }

PauseFunction set_pause_function(PauseFunction replacement) {
    PauseFunction previous = current_pause_function;
    current_pause_function = replacement;
    return previous;
}

int fill_by_row_copies(SDL_Surface* screen, std::uint32_t color) {
    const SDL_Rect& clip = screen->clip_rect;
    const bool whole = clip.x == 0 && clip.y == 0 && clip.w == screen->w && clip.h == screen->h;
    if (!whole || SDL_MUSTLOCK(screen) || screen->h < 2) {
        return SDL_FillRect(screen, nullptr, color);
    }
    const SDL_Rect first_row{0, 0, screen->w, 1};
    if (const int failed = SDL_FillRect(screen, &first_row, color)) {
        return failed;
    }
    auto* pixels = static_cast<Uint8*>(screen->pixels);
    const auto row_bytes = static_cast<std::size_t>(screen->pitch);
    const auto rows = static_cast<std::size_t>(screen->h);
    for (std::size_t filled = 1; filled < rows;) {
        const std::size_t copied = std::min(filled, rows - filled);
        std::memcpy(pixels + filled * row_bytes, pixels, copied * row_bytes);
        filled += copied;
    }
    return 0;
}

// On an x86-64 desktop SDL blends the line with its MMX blitter, which works each channel as
// (s * a >> 8) + (d * (255 - a) >> 8), copies opaque pixels and leaves transparent ones. SDL's
// portable blitter, all the browser's SDL has, rounds otherwise, one or two levels lighter.
int blend_image_as_on_x86_64(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    if (image->format->BytesPerPixel != 4 || screen->format->BytesPerPixel != 4 || SDL_MUSTLOCK(image) ||
        SDL_MUSTLOCK(screen)) {
        return SDL_BlitSurface(image, nullptr, screen, corner);
    }
    const int left = std::max(corner->x, 0);
    const int top = std::max(corner->y, 0);
    const int right = std::min(corner->x + image->w, screen->w);
    const int bottom = std::min(corner->y + image->h, screen->h);
    for (int y = top; y < bottom; ++y) {
        const auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(image->pixels) +
                                                           (y - corner->y) * image->pitch);
        auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch);
        for (int x = left; x < right; ++x) {
            Uint8 sr = 0, sg = 0, sb = 0, a = 0, dr = 0, dg = 0, db = 0;
            SDL_GetRGBA(from[x - corner->x], image->format, &sr, &sg, &sb, &a);
            if (a == 0) {
                continue;
            }
            if (a != SDL_ALPHA_OPAQUE) {
                SDL_GetRGB(to[x], screen->format, &dr, &dg, &db);
                const auto mix = [a](Uint8 s, Uint8 d) {
                    return static_cast<Uint8>((s * a >> 8) + (d * (255 - a) >> 8));
                };
                sr = mix(sr, dr);
                sg = mix(sg, dg);
                sb = mix(sb, db);
            }
            to[x] = SDL_MapRGB(screen->format, sr, sg, sb);
        }
    }
    corner->w = right > left ? right - left : 0;
    corner->h = bottom > top ? bottom - top : 0;
    return 0;
}

#ifdef __EMSCRIPTEN__

namespace {

// Puts the frame on the canvas as it lies in memory: its pixels are the canvas's own four bytes,
// red, green, blue and an opaque alpha, so the browser copies them once, in putImageData. The
// view is made anew each time because growing the memory replaces the buffer under it.
EM_JS(void, put_on_canvas, (const void* pixels, int width, int height), {
    if (!Module.frameContext) {
        Module.frameContext = Module.canvas.getContext("2d");
    }
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    Module.frameContext.putImageData(new ImageData(bytes, width, height), 0, 0);
});

}  // namespace

// SDL's window surface in the browser leaves each pixel's fourth byte 0, and on every present
// SDL copies the frame into the canvas's image in JavaScript and sets that byte to 255 pixel by
// pixel. A frame of the canvas's own layout (ABGR8888: bytes R, G, B, A) comes out of SDL's fills
// and of blend_image already opaque.
SDL_Surface* page_frame() {
    static const SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32,
                                                                 SDL_PIXELFORMAT_ABGR8888));
    if (!frame) {
        throw SdlError("cannot make the frame for the page's canvas");
    }
    return frame.get();
}

void show_page_frame() {
    SDL_Surface* frame = page_frame();
    put_on_canvas(frame->pixels, frame->w, frame->h);
    wait_for_paint();
}

int fill_frame(SDL_Surface* screen, std::uint32_t color) { return fill_by_row_copies(screen, color); }

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return blend_image_as_on_x86_64(image, screen, corner);
}

#else

SDL_Surface* page_frame() { return nullptr; }

void show_page_frame() {}

int fill_frame(SDL_Surface* screen, std::uint32_t color) { return SDL_FillRect(screen, nullptr, color); }

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return SDL_BlitSurface(image, nullptr, screen, corner);
}

#endif
