// The shared random generator and the replaceable pause, the same on every platform.
#include "common/platform.hpp"

namespace {

PauseFunction current_pause_function = sleep_for_real;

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
