// Virtual time for the long and flood runs: the frame clock's ticks and delays and the crash
// pause all move one counter instead of sleeping, so a run of any length takes no real time and
// every turn's timing can be checked to the millisecond.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "common/platform.hpp"
#include "game/frame_clock.hpp"

namespace reliability {

class VirtualTime {
public:
    // Installs itself as the crash pause for its lifetime; only one may exist at a time.
    VirtualTime();
    ~VirtualTime();
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    // Ticks and delay for a FrameClock.
    TimeSource time_source();

    std::uint32_t now() const { return now_; }
    int crash_pauses() const { return crash_pauses_; }
    std::chrono::milliseconds last_pause() const { return last_pause_; }

    // Runs during every crash pause and every frame-clock delay: input that arrives while the
    // game is blocked.
    std::function<void()> while_blocked;

private:
    static void pause(std::chrono::milliseconds duration);

    std::uint32_t now_ = 1'000;
    int crash_pauses_ = 0;
    std::chrono::milliseconds last_pause_{0};
    BlockFunction previous_pause_;
};

}  // namespace reliability
