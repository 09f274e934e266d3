// The browser page's fatal report and drawing steps: the report goes in place of the board, the
// game draws in a frame of the canvas's own layout, which goes onto the canvas as it is and waits
// for the browser's paint, and the status line is blended in portable code.
#include "game/system.hpp"

#include <emscripten.h>

#include <SDL.h>

#include "common/constants.hpp"
#include "common/sdl_error.hpp"
#include "common/sdl_handles.hpp"
#include "game/blend.hpp"

namespace {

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

// Puts the frame on the canvas as it lies in memory: its pixels are the canvas's own four bytes,
// so the browser copies them once, in putImageData. The view is made anew each time because
// growing the memory replaces the buffer under it. The canvas keeps its pixels in memory too
// (willReadFrequently): WebKitGTK scales a canvas kept on the graphics card smoothly, whatever
// the page's image-rendering says, and the board's squares would come out with blurred edges.
EM_JS(void, put_on_canvas, (const void* pixels, int width, int height), {
    if (!Module.frameContext) {
        Module.frameContext = Module.canvas.getContext("2d", {willReadFrequently : true});
    }
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    Module.frameContext.putImageData(new ImageData(bytes, width, height), 0, 0);
});

}  // namespace

// The page puts the report in place of the board; the console has it from standard error.
EM_JS(void, show_report_in_page, (const char* line), {
    const text = UTF8ToString(line);
    if (typeof Module.showFailureReport == "function") {
        Module.showFailureReport(text);
    }
});

// The page has room for the line itself, in place of the board; a sentence for the kind of
// failure is the desktop box's.
void show_fatal_report(const std::string& report, FailureKind /*kind*/) { show_report_in_page(report.c_str()); }

// SDL's window surface in the browser leaves each pixel's fourth byte 0, and on every present
// SDL copies the frame into the canvas's image in JavaScript, sets that byte to 255 pixel by
// pixel and sleeps once more through Asyncify. A frame of the canvas's own layout (ABGR8888:
// bytes R, G, B, A) comes out of the game's fill (fill_area, common/draw.hpp) and of blend_image already opaque.
SDL_Surface* page_frame() {
    static const SurfacePtr frame(
        SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_ABGR8888));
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

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return blend_image_as_on_x86_64(image, screen, corner);
}
