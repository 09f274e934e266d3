// One session of the real game under valgrind's memcheck: on a private X server, inside a
// private D-Bus session, for a given number of turns with the snake steered now and then, ended
// the way a player or the desktop ends it (a close request or SIGTERM). Exits non-zero when
// memcheck found an invalid access, a use of uninitialised memory or a leak, or when the game
// did not end well.
//
//   reliability_valgrind_session <suppressions file> <turns> window|sigterm <log file>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "status_line_match.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the game's frames: it opens the status line's font once in every frame.
class FrameCounter {
public:
    explicit FrameCounter(const fs::path& font) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || inotify_add_watch(fd_, font.c_str(), IN_OPEN) < 0) {
            throw std::runtime_error("cannot watch " + font.string());
        }
    }
    ~FrameCounter() { close(fd_); }

    // Waits up to `timeout` for opens and returns how many there have been in all.
    int frames(std::chrono::milliseconds timeout) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeout.count())) > 0) {
            alignas(inotify_event) char buffer[4096];
            for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
                for (char* at = buffer; at < buffer + got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    if (event->mask & IN_OPEN) ++frames_;
                    at += sizeof(inotify_event) + event->len;
                }
            }
        }
        return frames_;
    }

private:
    int fd_;
    int frames_ = 0;
};

// dbus-run-session runs its command as a child; that child is valgrind, running the game.
pid_t game_under(pid_t session) {
    std::ifstream children("/proc/" + std::to_string(session) + "/task/" + std::to_string(session) + "/children");
    for (pid_t child; children >> child;) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != "dbus-daemon") return child;
    }
    throw std::runtime_error("the game is not running under dbus-run-session");
}

int session(const fs::path& suppressions, int turns, bool close_by_signal, const fs::path& log) {
    e2e::VirtualDisplay display;
    const e2e::WorkingFolderWithAssets home;
    FrameCounter counter(home.font());

    e2e::LaunchOptions options = e2e::game_on(display, home.path());
    options.arguments = {"--",
                         "valgrind",
                         "--tool=memcheck",
                         "--error-exitcode=99",
                         "--leak-check=full",
                         "--show-leak-kinds=definite,indirect,possible",
                         "--errors-for-leak-kinds=definite,indirect,possible",
                         "--track-origins=yes",
                         "--num-callers=40",
                         "--suppressions=" + suppressions.string(),
                         "--log-file=" + log.string(),
                         e2e::game_binary().string()};
    options.program = "dbus-run-session";
    e2e::Process game(options);
    const e2e::AppWindow window = display.wait_for_window(e2e::GAME_TITLE, 120s, &game);

    // Round and round a small square in the middle of the board: the snake lives long, and
    // crashes into itself once it has grown, so both the moving and the crash path run.
    const std::vector<std::string> round{"Up", "Right", "Down", "Left"};
    const auto deadline = Clock::now() + std::chrono::seconds(10 + turns);
    std::size_t next_key = 0;
    auto next_press = Clock::now();
    while (counter.frames(50ms) < turns) {
        if (!game.running()) {
            std::cerr << "the game ended early: " << *game.exit_status() << "\n" << game.standard_error();
            return 1;
        }
        if (Clock::now() > deadline) {
            std::cerr << "only " << counter.frames(0ms) << " of " << turns << " turns in time\n";
            return 1;
        }
        if (Clock::now() >= next_press) {
            window.press_keys({round[next_key++ % round.size()]});
            next_press = Clock::now() + 700ms;
        }
    }

    if (close_by_signal) {
        kill(game_under(game.pid()), SIGTERM);
    } else {
        window.request_close();
    }
    const e2e::ExitStatus status = game.wait(120s);
    const int frames = counter.frames(0ms);
    const std::string report = child_process::read_whole_file(log);
    std::cout << frames << " turns, closed by " << (close_by_signal ? "SIGTERM" : "a close request") << ": " << status
              << "\n";
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("ERROR SUMMARY") != std::string::npos || line.find("lost:") != std::string::npos ||
            line.find("still reachable:") != std::string::npos || line.find("suppressed:") != std::string::npos) {
            std::cout << "  " << line << "\n";
        }
    }
    if (!status.success()) {
        std::cout << "memcheck's report:\n" << report << "\nthe game's standard error:\n" << game.standard_error();
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::string(argv[3]) != "window" && std::string(argv[3]) != "sigterm")) {
        std::cerr << "usage: " << argv[0] << " <suppressions file> <turns> window|sigterm <log file>\n";
        return 2;
    }
    try {
        return session(fs::absolute(argv[1]), std::stoi(argv[2]), std::string(argv[3]) == "sigterm",
                       fs::absolute(argv[4]));
    } catch (const std::exception& failure) {
        std::cerr << "valgrind session: " << failure.what() << "\n";
        return 1;
    }
}
