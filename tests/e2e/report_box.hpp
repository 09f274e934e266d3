// The message box in which a game that fails shows its report to a player without a console,
// and its closing, as a player closes it, by the tests that make the game fail.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"

namespace e2e {

// The text that programs write on `display` in the X server's own fonts, read from their drawing
// requests as the server's RECORD extension passes them on: SDL's X11 message box writes its
// lines so. It records from when it is made, so make it before the program starts.
class DrawnText {
public:
    explicit DrawnText(const VirtualDisplay& display);
    ~DrawnText();
    DrawnText(const DrawnText&) = delete;
    DrawnText& operator=(const DrawnText&) = delete;

    // The lines written so far by the program that made `window` (in it, or in a back buffer it
    // draws the window with), top to bottom, each the latest text written at its place.
    std::vector<std::string> lines_in(const AppWindow& window);

private:
    struct Recording;
    std::unique_ptr<Recording> recording_;
};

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
