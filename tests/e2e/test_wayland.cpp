// The game on native Wayland, in a headless sway compositor that the test starts for itself:
// the window's app_id is the desktop entry's ID, so a dock puts the window under the game's own
// entry, unless the player named another one; the compositor's close request ends the game
// cleanly; and where SDL has no drawing surface to give and says nothing why, the game's report
// still gives a reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "failure_report.hpp"
#include "harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The user sway runs as when the tests run as root: sway will not run where it could regain root.
constexpr uid_t COMPOSITOR_USER = 65534;  // nobody

// A headless sway with its own runtime folder, its Wayland socket and control socket in it.
class WaylandSession {
public:
    WaylandSession() {
        const fs::path config = runtime_.path() / "config";
        std::ofstream(config) << "xwayland disable\n";
        std::vector<std::string> command{"sway", "-c", config.string()};
        if (geteuid() == 0) {
            fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
            for (const fs::path& path : {runtime_.path(), config}) {
                if (chown(path.c_str(), COMPOSITOR_USER, COMPOSITOR_USER) != 0) {
                    throw HarnessError("cannot hand " + path.string() + " to the compositor's user");
                }
            }
            const std::string id = std::to_string(COMPOSITOR_USER);
            command.insert(command.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups"});
            command.insert(command.begin(), "setpriv");
        }
        compositor_.emplace(LaunchOptions{command.front(),
                                          {command.begin() + 1, command.end()},
                                          runtime_.path(),
                                          {{"DISPLAY", std::nullopt},
                                           {"WAYLAND_DISPLAY", std::nullopt},
                                           {"HOME", runtime_.path().string()},
                                           {"XDG_RUNTIME_DIR", runtime_.path().string()},
                                           {"WLR_BACKENDS", "headless"},
                                           {"WLR_RENDERER", "pixman"},
                                           {"WLR_LIBINPUT_NO_DEVICES", "1"}}});
        const bool ready = poll_until(
            [&] {
                if (!compositor_->running()) {
                    return true;
                }
                for (const fs::directory_entry& entry : fs::directory_iterator(runtime_.path())) {
                    const std::string name = entry.path().filename().string();
                    if (entry.is_socket() && name.starts_with("wayland-")) {
                        wayland_display_ = name;
                    }
                    if (entry.is_socket() && name.starts_with("sway-ipc.")) {
                        control_socket_ = entry.path();
                    }
                }
                return !wayland_display_.empty() && !control_socket_.empty() &&
                       control({"-t", "get_version"}).status.success();
            },
            10s);
        if (!ready || !compositor_->running()) {
            throw HarnessError("sway did not start; its standard error:\n" + compositor_->standard_error());
        }
    }

    // The game of this build, shown here through SDL's Wayland driver.
    LaunchOptions game(EnvironmentChanges extra = {}) const {
        EnvironmentChanges environment{{"DISPLAY", std::nullopt},
                                       {"WAYLAND_DISPLAY", wayland_display_},
                                       {"XDG_RUNTIME_DIR", runtime_.path().string()},
                                       {"SDL_VIDEODRIVER", "wayland"},
                                       {"DBUS_SESSION_BUS_ADDRESS",
                                        "unix:path=/nonexistent/dovrane-e2e/no-session-bus"}};
        for (const auto& [name, value] : extra) {
            environment[name] = value;
        }
        // Under AddressSanitizer, leak checking stays off for the game here, its other checks on:
        // SDL's Wayland driver and the Mesa and decoration modules it loads and unloads again
        // leave allocations at exit that LeakSanitizer cannot even name a module for. The game's
        // own code is the same as on X11, where the leak checks run.
        if (const char* sanitizer = std::getenv("ASAN_OPTIONS"); sanitizer != nullptr) {
            environment["ASAN_OPTIONS"] = std::string(sanitizer) + ":detect_leaks=0";
        }
        return LaunchOptions{game_binary(), {}, source_directory(), environment};
    }

    // swaymsg with these arguments, against this compositor.
    RunResult control(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{"-s", control_socket_.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return run(LaunchOptions{"swaymsg", all, {}, {}}, 10s);
    }

    // Whether a window that the criteria pick is mapped (sway applies a harmless mark to it).
    bool has_window(const std::string& criteria) const {
        return control({criteria + " mark --add dovrane-probe"}).status.success();
    }

    std::string windows_described() const {
        std::string described;
        for (const std::string& line : lines_of(control({"-t", "get_tree"}).output)) {
            if (line.find("\"app_id\"") != std::string::npos || line.find("\"name\"") != std::string::npos) {
                described += line + "\n";
            }
        }
        return described;
    }

private:
    TempDir runtime_;
    std::optional<Process> compositor_;
    std::string wayland_display_;
    fs::path control_socket_;
};

// The entry's ID is its file name without ".desktop"; the entry names the same class.
std::string desktop_entry_id() {
    const fs::path entry = source_directory() / "packaging/org.dovrane.Dovrane.desktop.in";
    std::ifstream in(entry);
    std::string line;
    std::string startup_class;
    while (std::getline(in, line)) {
        if (line.starts_with("StartupWMClass=")) {
            startup_class = line.substr(std::string("StartupWMClass=").size());
        }
    }
    const std::string id = entry.stem().stem().string();
    EXPECT_EQ(startup_class, id) << entry;
    return id;
}

TEST(OnWayland, TheWindowsAppIdIsTheDesktopEntrysIdAndTheCompositorsCloseEndsTheGame) {
    const WaylandSession session;
    Process game(session.game());
    const std::string title = "[title=\"^Dovrane$\"]";
    ASSERT_TRUE(poll_until([&] { return !game.running() || session.has_window(title); }, 20s))
        << "no window titled Dovrane; the game's standard error:\n"
        << game.standard_error();
    ASSERT_TRUE(game.running()) << game.standard_error();

    const std::string id = desktop_entry_id();
    // The window sway picks by the entry's ID is the game's, and its app_id is exactly that.
    EXPECT_TRUE(session.has_window("[app_id=\"^" + id + "$\" title=\"^Dovrane$\"]")) << "the windows sway knows:\n"
                                                                                     << session.windows_described();
    EXPECT_NE(session.windows_described().find("\"app_id\": \"" + id + "\""), std::string::npos)
        << session.windows_described();

    const RunResult closed = session.control({title + " kill"});
    ASSERT_TRUE(closed.status.success()) << closed.output << closed.error;
    const ExitStatus status = game.wait(10s);
    EXPECT_TRUE(status.success()) << status << "\n" << game.standard_error();
    EXPECT_EQ(game.standard_error(), "");
}

// A player who named the app_id in the environment keeps that name: the window is found under it,
// and under the desktop entry's ID not at all.
TEST(OnWayland, AnAppIdThePlayerSetWins) {
    const WaylandSession session;
    Process game(session.game({{"SDL_VIDEO_WAYLAND_WMCLASS", "net.example.PlayersOwn"}}));
    const std::string title = "[title=\"^Dovrane$\"]";
    ASSERT_TRUE(poll_until([&] { return !game.running() || session.has_window(title); }, 20s))
        << "no window titled Dovrane; the game's standard error:\n"
        << game.standard_error();
    ASSERT_TRUE(game.running()) << game.standard_error();

    EXPECT_TRUE(session.has_window("[app_id=\"^net\\.example\\.PlayersOwn$\" title=\"^Dovrane$\"]"))
        << "the windows sway knows:\n"
        << session.windows_described();
    EXPECT_FALSE(session.has_window("[app_id=\"^org\\.dovrane\\.Dovrane$\"]")) << "the windows sway knows:\n"
                                                                               << session.windows_described();

    ASSERT_TRUE(session.control({title + " kill"}).status.success());
    const ExitStatus status = game.wait(10s);
    EXPECT_TRUE(status.success()) << status << "\n" << game.standard_error();
    EXPECT_EQ(game.standard_error(), "");
}

// The arguments of a process, as /proc gives them; none once it is gone.
std::vector<std::string> arguments_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) {
        arguments.push_back(argument);
    }
    return arguments;
}

// The box a failing game shows on Wayland, where SDL shows it through zenity: a process the game
// starts, whose window sway shows titled Dovrane, and the text it is handed.
struct ZenityBox {
    pid_t pid = 0;
    std::string text;
};

std::optional<ZenityBox> zenity_box_of(const WaylandSession& session, pid_t game) {
    std::ifstream children("/proc/" + std::to_string(game) + "/task/" + std::to_string(game) + "/children");
    pid_t child = 0;
    while (children >> child) {
        const std::vector<std::string> arguments = arguments_of(child);
        const auto text = std::find(arguments.begin(), arguments.end(), "--text");
        if (arguments.empty() || fs::path(arguments.front()).filename() != "zenity" || text == arguments.end() ||
            text + 1 == arguments.end()) {
            continue;  // zenity asked for its version first, or another helper
        }
        if (session.has_window("[pid=" + std::to_string(child) + " title=\"^Dovrane$\"]")) {
            return ZenityBox{child, *(text + 1)};
        }
    }
    return std::nullopt;
}

// The game's standard error without what zenity, started by SDL with the game's own standard
// error, says there of itself: a newer GTK warns of a desktop session without a session bus, as
// this compositor is, in a line of its own behind a blank one ("\n(zenity:PID): Gtk-WARNING ...").
std::string the_games_own_lines(const std::string& error) {
    std::string own;
    std::size_t start = 0;
    while (start < error.size()) {
        std::size_t end = error.find('\n', start);
        end = end == std::string::npos ? error.size() : end + 1;
        const std::string line = error.substr(start, end - start);
        const bool blank_before_zenity = line == "\n" && error.compare(end, 8, "(zenity:") == 0;
        if (!line.starts_with("(zenity:") && !blank_before_zenity) {
            own += line;
        }
        start = end;
    }
    return own;
}

// The game's box, once it shows; none if the game ends first.
std::optional<ZenityBox> wait_for_zenity_box(const WaylandSession& session, Process& game) {
    std::optional<ZenityBox> box;
    poll_until(
        [&] {
            box = zenity_box_of(session, game.pid());
            return box.has_value() || !game.running();
        },
        30s);
    return box;
}

struct FailureOnWayland {
    std::string name;
    EnvironmentChanges environment;
    bool font_elsewhere = false;
    std::string sentence;
    friend void PrintTo(const FailureOnWayland& failure, std::ostream* out) { *out << failure.name; }
};

class ReportBoxOnWayland : public ::testing::TestWithParam<FailureOnWayland> {};

// The box shows on Wayland too, through zenity: its window on the compositor, titled Dovrane,
// with the sentence for the kind of failure, then the report as on standard error; closed by the
// compositor, it lets the game end with its failure status.
TEST_P(ReportBoxOnWayland, ShowsTheSentenceAndTheReportUntilTheCompositorClosesIt) {
    const WaylandSession session;
    const TempDir elsewhere;
    LaunchOptions options = session.game(GetParam().environment);
    if (GetParam().font_elsewhere) {
        options.working_directory = elsewhere.path();
    }
    Process game(options);
    const std::optional<ZenityBox> box = wait_for_zenity_box(session, game);
    ASSERT_TRUE(box.has_value()) << "no box; the windows sway knows:\n"
                                 << session.windows_described() << "the game's standard error:\n"
                                 << game.standard_error();
    EXPECT_TRUE(game.running()) << "the game did not wait for the box";

    ASSERT_TRUE(session.control({"[pid=" + std::to_string(box->pid) + "] kill"}).status.success());
    const ExitStatus status = game.wait(15s);
    const std::string error = the_games_own_lines(game.standard_error());
    ASSERT_TRUE(is_one_line_failure_report({status, game.standard_output(), error}));
    const std::string report = lines_of(error).front();
    // The box has the report whole; zenity wraps nothing (SDL asks it not to), and the game
    // breaks a long one into lines as for every box that does not wrap.
    std::string lines = box->text;
    ASSERT_TRUE(lines.starts_with(GetParam().sentence + "\n\n")) << lines;
    lines.erase(0, GetParam().sentence.size() + 2);
    std::erase(lines, '\n');
    EXPECT_EQ(lines, report);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportBoxOnWayland,
    ::testing::Values(FailureOnWayland{"FontMissing",
                                       {},
                                       true,
                                       "Dovrane's files are incomplete or damaged. Please reinstall the game."},
                      FailureOnWayland{"NoDrawingSurface",
                                       {{"SDL_FRAMEBUFFER_ACCELERATION", "0"}},
                                       false,
                                       "Dovrane had to stop because it cannot get the window's drawing surface."}),
    [](const auto& info) { return info.param.name; });

// Wayland offers SDL no software surface; with the accelerated one turned off, SDL 2.26 fails
// without a word, and the report must not end in an empty reason: the game's own names the
// setting. A later SDL (2.32) gives its own reason, which the report passes on as it stands.
TEST(OnWayland, NoDrawingSurfaceStillGivesAReason) {
    const WaylandSession session;
    Process game(session.game({{"SDL_FRAMEBUFFER_ACCELERATION", "0"}}));
    const std::optional<ZenityBox> box = wait_for_zenity_box(session, game);
    if (box) {
        session.control({"[pid=" + std::to_string(box->pid) + "] kill"});
    }
    const ExitStatus status = game.wait(15s);
    const RunResult result{status, game.standard_output(), the_games_own_lines(game.standard_error())};
    const std::string opening = "cannot get the window's drawing surface: ";
    ASSERT_TRUE(is_one_line_failure_report(result, opening));
    const std::string line = lines_of(result.error).front();
    const std::string reason = line.substr(line.find(opening) + opening.size());
    const bool games_own = reason.find("SDL_FRAMEBUFFER_ACCELERATION=0") != std::string::npos;
    // Not the game's last resort, which is for a reason that neither SDL nor the game knows.
    const bool sdls_own = !games_own && reason.find("gave no reason") == std::string::npos;
    EXPECT_TRUE(games_own || sdls_own) << line;
    EXPECT_GT(reason.size(), 20u) << line;
}

}  // namespace
}  // namespace e2e
