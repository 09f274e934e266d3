// common/platform.hpp in a browser tab: the real sleep, where the game's one thread is the page's.
#include "common/platform.hpp"

#include <emscripten.h>

// Asyncify unwinds to the browser and resumes here later; a thread sleep would spin instead.
void sleep_for_real(std::chrono::milliseconds duration) { emscripten_sleep(static_cast<unsigned>(duration.count())); }
