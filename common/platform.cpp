// The shared random generator and the replaceable blocking pause.
#include "common/platform.hpp"

#include <thread>

namespace {

void sleep_thread(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

BlockFunction current_block_function = sleep_thread;

}  // namespace

std::mt19937& random_engine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

void block_for(std::chrono::milliseconds duration) { current_block_function(duration); }

BlockFunction set_block_function(BlockFunction replacement) {
    BlockFunction previous = current_block_function;
    current_block_function = replacement;
    return previous;
}
