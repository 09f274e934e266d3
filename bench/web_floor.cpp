// The floor the web page is measured against: the least a page must do for a frame like the game's.
// It fills an 800 x 600 frame in wasm (white, a square that moves each frame so that each frame
// differs), does the game's font work on every frame (the font file mapped from the page's file
// system, opened by SDL2_ttf from that memory, the status line rendered and blended in, the font
// closed and the file let go), puts the frame on the canvas with putImageData, waits for the
// browser to paint it and sleeps out the game's first frame period through Asyncify, as the game
// does. No SDL window, events or fill.
//
// The paint wait, the put and the font work are written out here rather than taken from the
// game, so that the baseline stays where it is when the game's own code changes; only the blend
// is the game's, the line's blend as SDL's x86-64 blitter does it (game/blend.hpp).
#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/blend.hpp"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int SQUARE = 20;
constexpr double PERIOD_MS = 182;  // the game's frame period at its starting speed of 5.5 moves a second
constexpr std::uint32_t WHITE = 0xffffffff;
constexpr std::uint32_t ORANGE = 0xff0096fa;                        // bytes R, G, B, A in memory: 250, 150, 0, 255
constexpr const char* FONT = "/assets/NanumGothicCoding-Bold.ttf";  // where the game's page has it
constexpr int POINTS = 26;
constexpr SDL_Color INK{100, 100, 100, SDL_ALPHA_OPAQUE};

// The pixels as they lie in memory, four bytes a pixel in canvas order (R, G, B, A).
EM_JS(void, put_on_canvas, (const std::uint32_t* pixels, int width, int height), {
    if (!Module.floorContext) {
        Module.floorContext = Module.canvas.getContext("2d", {willReadFrequently : true});  // as the game's
    }
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    Module.floorContext.putImageData(new ImageData(bytes, width, height), 0, 0);
});

// The game's paint wait as it stood when this floor was measured first.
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

void fill_frame(std::vector<std::uint32_t>& frame, long number) {
    for (std::uint32_t& pixel : frame) {
        pixel = WHITE;
    }
    const int columns = WIDTH / SQUARE;
    const int left = static_cast<int>(number % columns) * SQUARE;
    const int top = static_cast<int>(number / columns % (HEIGHT / SQUARE)) * SQUARE;
    for (int y = top; y < top + SQUARE; ++y) {
        for (int x = left; x < left + SQUARE; ++x) {
            frame[static_cast<std::size_t>(y) * WIDTH + x] = ORANGE;
        }
    }
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "floor: %s: %s\n", what, SDL_GetError());
    std::exit(EXIT_FAILURE);
}

// The status line as the game draws it on every frame, from the font file mapped anew.
void draw_line(SDL_Surface* frame) {
    const int file = open(FONT, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info{};
    if (file < 0 || fstat(file, &info) != 0 || info.st_size <= 0) {
        fail("cannot open the font");
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
    close(file);
    if (bytes == MAP_FAILED) {
        fail("cannot map the font");
    }
    TTF_Font* font = TTF_OpenFontRW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1, POINTS);
    if (font == nullptr) {
        fail("cannot open the font");
    }
    SDL_Surface* line = TTF_RenderUTF8_Blended(font, "Length: 2    Speed: 5.5", INK);
    if (line == nullptr) {
        fail("cannot render the line");
    }
    SDL_Rect corner{10, 10, 0, 0};
    if (blend_image_as_on_x86_64(line, frame, &corner) != 0) {
        fail("cannot blend the line");
    }
    SDL_FreeSurface(line);
    TTF_CloseFont(font);
    munmap(bytes, size);
}

}  // namespace

int main() {
    if (TTF_Init() != 0) {
        fail("cannot start SDL2_ttf");
    }
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(WIDTH) * HEIGHT);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), WIDTH, HEIGHT, 32, WIDTH * 4, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) {
        fail("cannot wrap the frame");
    }
    double mark = emscripten_get_now();
    for (long number = 0;; ++number) {
        fill_frame(frame, number);
        draw_line(surface);
        put_on_canvas(frame.data(), WIDTH, HEIGHT);
        wait_for_paint();
        const double elapsed = emscripten_get_now() - mark;
        if (elapsed < PERIOD_MS) {
            emscripten_sleep(static_cast<unsigned>(PERIOD_MS - elapsed));
        }
        mark = emscripten_get_now();
    }
}
