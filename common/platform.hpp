// The process-wide random source and the blocking pause, what pieces/ asks of the system it runs
// on. Tests reseed the random source and replace the pause, so no test has to wait.
#pragma once

#include <chrono>
#include <random>

// One generator for the whole process, seeded differently on every start.
std::mt19937& random_engine();

// Blocks the calling thread for `duration` (a real sleep unless a stand-in is installed).
void pause_for(std::chrono::milliseconds duration);

using PauseFunction = void (*)(std::chrono::milliseconds);

// Installs `replacement` as what pause_for does and returns the one it replaces.
PauseFunction set_pause_function(PauseFunction replacement);

// The real sleep, what pause_for does while no stand-in is installed: a thread sleep in a
// native program (common/platform_native.cpp); in a browser tab, where the game's one thread is
// the page's, it hands the page back to the browser for that long (common/platform_web.cpp).
void sleep_for_real(std::chrono::milliseconds duration);
