// The floor the web page is measured against: the least a page must do for a frame like the game's.
// It fills an 800 x 600 frame in wasm (white, a square that moves each frame so that each frame
// differs), puts it on the canvas with putImageData, waits for the browser to paint it and sleeps
// out the game's first frame period through Asyncify, as the game does. No SDL, no font.
//
// The paint wait and the put are written out here rather than taken from the game, so that the
// baseline stays where it is when the game's own presentation changes.
#include <emscripten.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int SQUARE = 20;
constexpr double PERIOD_MS = 182;  // the game's frame period at its starting speed of 5.5 moves a second
constexpr std::uint32_t WHITE = 0xffffffff;
constexpr std::uint32_t ORANGE = 0xff0096fa;  // bytes R, G, B, A in memory: 250, 150, 0, 255

// The pixels as they lie in memory, four bytes a pixel in canvas order (R, G, B, A).
EM_JS(void, put_on_canvas, (const std::uint32_t* pixels, int width, int height), {
    if (!Module.floorContext) {
        Module.floorContext = Module.canvas.getContext("2d");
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

}  // namespace

int main() {
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(WIDTH) * HEIGHT);
    double mark = emscripten_get_now();
    for (long number = 0;; ++number) {
        fill_frame(frame, number);
        put_on_canvas(frame.data(), WIDTH, HEIGHT);
        wait_for_paint();
        const double elapsed = emscripten_get_now() - mark;
        if (elapsed < PERIOD_MS) {
            emscripten_sleep(static_cast<unsigned>(PERIOD_MS - elapsed));
        }
        mark = emscripten_get_now();
    }
}
