// The process-wide random source and the blocking pause, the two services the game's rules
// take from the system. Tests reseed the one and replace the other, so no test has to wait.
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
