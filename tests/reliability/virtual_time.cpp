// A millisecond counter standing in for SDL's clock and the thread's sleep.
#include "virtual_time.hpp"

#include <stdexcept>

namespace reliability {

namespace {
// Lets the static pause() reach the one live instance; null while there is none.
VirtualTime* installed = nullptr;
}

VirtualTime::VirtualTime() {
    // A throw here skips the destructor, so the instance already installed keeps its hook.
    if (installed != nullptr) {
        throw std::logic_error("only one VirtualTime at a time");
    }
    installed = this;
    previous_pause_ = set_block_function(&VirtualTime::pause);
}

VirtualTime::~VirtualTime() {
    set_block_function(previous_pause_);
    installed = nullptr;
}

TimeSource VirtualTime::time_source() {
    // Both lambdas capture `this`, so this object must outlive every clock that uses them.
    return TimeSource{[this] { return now_; },
                      [this](std::uint32_t ms) {
                          now_ += ms;
                          if (while_blocked) while_blocked();
                      }};
}

void VirtualTime::pause(std::chrono::milliseconds duration) {
    VirtualTime& time = *installed;
    time.now_ += static_cast<std::uint32_t>(duration.count());
    ++time.crash_pauses_;
    time.last_pause_ = duration;
    // Called last, so the callback already sees the advanced time and the counted pause.
    if (time.while_blocked) time.while_blocked();
}

}  // namespace reliability
