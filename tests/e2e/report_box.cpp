// The message box in which a game that fails shows its report: found once the report is on
// standard error, and closed the way a player closes it, so that the game can end.
#include <string>
#include <vector>

#include "report_box.hpp"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The game writes its report before it shows the box, and its own window is gone by then: the
// box is the one window left with the game's name, and it never has the board's size.
std::optional<AppWindow> report_box_showing(VirtualDisplay& display, Process& game) {
    if (!game.standard_error().ends_with("\n")) {
        return std::nullopt;
    }
    std::vector<AppWindow> boxes;
    for (const AppWindow& window : display.find_windows(GAME_TITLE)) {
        try {
            if (window.size() != WindowSize{800, 600}) {
                boxes.push_back(window);
            }
        } catch (const HarnessError&) {
            // gone between the two requests
        }
    }
    if (boxes.size() != 1) {
        return std::nullopt;
    }
    return boxes.front();
}

}  // namespace

AppWindow wait_for_report_box(VirtualDisplay& display, Process& game, milliseconds timeout) {
    std::optional<AppWindow> box;
    poll_until(
        [&] {
            box = report_box_showing(display, game);
            return box.has_value() || !game.running();
        },
        timeout);
    if (box) {
        return *box;
    }
    const std::string state = game.running() ? "is still running" : "ended (" + game.exit_status()->describe() + ")";
    throw HarnessError("no message box with the report after " + std::to_string(scaled(timeout).count()) + " ms; " +
                       game.name() + " " + state + "; its standard error:\n" + game.standard_error());
}

std::optional<ExitStatus> wait_for_exit_closing_report_box(VirtualDisplay& display, Process& game,
                                                           milliseconds timeout) {
    // A key pressed while the box was still being set up could go unseen: it is pressed again
    // for as long as the box stays.
    std::optional<Clock::time_point> pressed;
    poll_until(
        [&] {
            if (!game.running()) {
                return true;
            }
            if (pressed && Clock::now() - *pressed < scaled(milliseconds(1000))) {
                return false;
            }
            if (const std::optional<AppWindow> box = report_box_showing(display, game)) {
                try {
                    box->press_keys({"Return"});
                } catch (const HarnessError&) {
                    if (game.running() && !display.find_windows(GAME_TITLE).empty()) {
                        throw;
                    }
                }
                pressed = Clock::now();
            }
            return false;
        },
        timeout);
    return game.exit_status();
}

RunResult run_closing_report_box(VirtualDisplay& display, const LaunchOptions& options, milliseconds timeout) {
    Process game(options);
    const std::optional<ExitStatus> status = wait_for_exit_closing_report_box(display, game, timeout);
    if (!status) {
        game.kill();
        throw HarnessError(game.name() + " did not end within " + std::to_string(scaled(timeout).count()) +
                           " ms and was killed; its standard error:\n" + game.standard_error());
    }
    return RunResult{*status, game.standard_output(), game.standard_error()};
}

}  // namespace e2e
