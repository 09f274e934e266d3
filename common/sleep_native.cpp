// The real sleep of a native program (Linux and Windows): the thread sleeps.
#include "common/platform.hpp"

#include <thread>

void sleep_for_real(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }
