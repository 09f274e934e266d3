// common/platform.hpp on a native program (Linux and Windows): the real sleep, a thread sleep.
#include "common/platform.hpp"

#include <thread>

void sleep_for_real(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }
