// The message box in which a game that fails shows its report to a player without a console,
// and its closing, as a player closes it, by the tests that make the game fail.
#pragma once

#include <optional>

#include "harness.hpp"

namespace e2e {

// The message box that `game` shows on `display` once its report is on standard error. Throws
// HarnessError when none shows within `timeout` (scaled), or at once when the game ends first.
AppWindow wait_for_report_box(VirtualDisplay& display, Process& game, milliseconds timeout);

// Process::wait_for_exit for a game that may fail on `display`: the message box with its report,
// if one shows, is closed as a player closes it (Return), so that the game can end. Whether a
// box showed is not checked here.
std::optional<ExitStatus> wait_for_exit_closing_report_box(VirtualDisplay& display, Process& game,
                                                           milliseconds timeout);

// run() for a game that may fail on `display`, closing the box of its report in the same way.
RunResult run_closing_report_box(VirtualDisplay& display, const LaunchOptions& options, milliseconds timeout);

}  // namespace e2e
