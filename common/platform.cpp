// The shared random generator and the replaceable blocking pause.
#include "common/platform.hpp"

#include <thread>

namespace {

void sleep_thread(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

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
