// Virtual time for the tests: the frame clock's ticks and delays and, once it takes it over, the
// crash pause all move one millisecond counter instead of sleeping, so a run of any length takes
// no real time and every wait and pause can be checked to the millisecond.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "common/platform.hpp"
#include "game/frame_clock.hpp"

namespace test {

class VirtualTime {
public:
    explicit VirtualTime(std::uint32_t start = 0) : now(start) {}
    ~VirtualTime() { give_back_the_pause(); }
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    // Ticks and delay for a FrameClock.
    TimeSource source() {
        return TimeSource{[this] { return now; },
                          [this](std::uint32_t ms) {
                              delays.push_back(ms);
                              now += ms + oversleep;
                              if (while_blocked) while_blocked();
                          }};
    }

    // Makes the crash pause pass on this clock, recorded in `pauses`, until give_back_the_pause()
    // or the end of this object; one clock at a time may hold it.
    void take_over_the_pause() {
        if (holder() != nullptr && holder() != this) {
            throw std::logic_error("another virtual clock holds the crash pause");
        }
        if (holder() == nullptr) {
            holder() = this;
            previous_pause_ = set_pause_function(&VirtualTime::pause);
        }
    }

    void give_back_the_pause() {
        if (holder() == this) {
            set_pause_function(previous_pause_);
            holder() = nullptr;
        }
    }

    std::uint32_t now;
    std::uint32_t oversleep = 0;        // how much later than asked a delay returns
    std::vector<std::uint32_t> delays;  // every frame-clock delay, in order
    std::vector<long long> pauses;      // every crash pause in milliseconds, in order
    // Runs after every delay and every crash pause: input that arrives while the game is blocked.
    std::function<void()> while_blocked;

private:
    static VirtualTime*& holder() {
        static VirtualTime* clock = nullptr;
        return clock;
    }

    static void pause(std::chrono::milliseconds duration) {
        VirtualTime& time = *holder();
        time.pauses.push_back(duration.count());
        time.now += static_cast<std::uint32_t>(duration.count());
        if (time.while_blocked) time.while_blocked();
    }

    PauseFunction previous_pause_ = nullptr;
};

}  // namespace test
