// The browser page's fatal report and drawing steps: the report goes in place of the board, each
// frame waits for the browser's paint, and the status line is blended as on an x86-64 desktop.
#include "game/system.hpp"

#include <emscripten.h>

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

}  // namespace

// The page puts the report in place of the board; the console has it from standard error.
EM_JS(void, show_report_in_page, (const char* line), {
    const text = UTF8ToString(line);
    if (typeof Module.showFailureReport == "function") {
        Module.showFailureReport(text);
    }
});

void show_fatal_report(const std::string& report) { show_report_in_page(report.c_str()); }

void let_the_frame_show() { wait_for_paint(); }

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return blend_image_as_on_x86_64(image, screen, corner);
}
