// End-to-end test harness: runs real programs on a private X server and drives them the way a
// player does (windows found by name, screenshots, real key presses, close requests, signals),
// on the shared harness of tests/harness (processes, temporary folders, bounded waits).
//
// Every wait is bounded. Whatever times out throws HarnessError (a test that hits it fails with
// the reason instead of hanging), and every destructor cleans up what it started: a Process
// that is still running is killed, a VirtualDisplay stops its X server, a TempDir is removed.
// All timeouts given to the harness are multiplied by timeout_scale().
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "tests/harness/process.hpp"

// Xlib's own types, without pulling <X11/Xlib.h> (and its macros) into every test.
struct _XDisplay;

namespace e2e {

// Processes, temporary folders, bounded waits and HarnessError come from the shared harness.
using namespace harness;

using XWindowId = unsigned long;

// ---------------------------------------------------------------------------------------------
// Paths

// The game binary of this build and the root of the source tree (the working directory from
// which the game finds its assets).
std::filesystem::path game_binary();
std::filesystem::path source_directory();

// A fresh temporary folder holding a copy of the game's assets folder, to start the game from:
// its font can then be broken, swapped or removed without touching the source tree.
class WorkingFolderWithAssets {
public:
    WorkingFolderWithAssets();
    // The same, inside `parent` (which must exist) under the name `name`.
    WorkingFolderWithAssets(const std::filesystem::path& parent, const std::string& name);

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path font() const;

    // Replaces the font with `replacement` in one step (a rename), as an installer would.
    void swap_font_for(const std::filesystem::path& replacement) const;

private:
    TempDir temp_;
    std::filesystem::path path_;
};

// ---------------------------------------------------------------------------------------------
// Pixels

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& out, Rgb colour);  // "(100, 150, 0)"

// One captured picture of a window, (0, 0) at its top-left corner.
class Screenshot {
public:
    Screenshot(int width, int height, std::vector<Rgb> pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb get(int x, int y) const;  // throws std::out_of_range outside the picture
    // The `count` pixels from (x, y) rightwards, read in one go; throws std::out_of_range unless
    // all of them lie in the picture.
    std::span<const Rgb> run(int x, int y, int count) const;

    // Writes a binary PPM, for looking at a failure.
    void save_ppm(const std::filesystem::path& file) const;

private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

// ---------------------------------------------------------------------------------------------
// The X server

struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

class VirtualDisplay;

// A window on a VirtualDisplay, as a player (or a window manager) sees it.
class AppWindow {
public:
    AppWindow(VirtualDisplay& display, XWindowId id) : display_(&display), id_(id) {}

    XWindowId id() const { return id_; }
    std::string wm_name() const;      // WM_NAME, "" if unset
    std::string net_wm_name() const;  // _NET_WM_NAME (UTF-8), "" if unset
    // WM_CLASS's strings, instance name then class, as docks and menus read them; none if unset.
    std::vector<std::string> wm_class() const;
    // _NET_WM_PID, the process the window belongs to, by which a task bar puts it with others of
    // that program; none if unset.
    std::optional<long> net_wm_pid() const;
    WindowSize size() const;

    // The window's current contents (XGetImage); the window must be mapped.
    Screenshot capture() const;
    // Captures until `accept` holds for a picture and returns that picture. Throws HarnessError
    // when `timeout` (scaled) runs out, or at once when `owner` is given and has ended.
    Screenshot wait_for_picture(const std::function<bool(const Screenshot&)>& accept, milliseconds timeout,
                                Process* owner = nullptr) const;

    // Gives the window the keyboard focus (XSetInputFocus; no window manager runs here).
    void focus() const;
    // Focuses the window, then presses and releases each key in turn through xdotool (XTEST, so
    // the program sees real key events). Key names as xdotool knows them: "Left", "Up", "a".
    void press_keys(const std::vector<std::string>& keys) const;
    // Whether the window lists WM_DELETE_WINDOW in its WM_PROTOCOLS, as a window manager checks
    // before it asks rather than kills.
    bool accepts_close_request() const;
    // What a window manager sends when the player closes the window: a WM_PROTOCOLS client
    // message carrying WM_DELETE_WINDOW.
    void request_close() const;

private:
    VirtualDisplay* display_;
    XWindowId id_;
};

// A private Xvfb for this test process, with one Xlib connection to it. The display number is
// whatever free one the server picks (-displayfd); it listens on no TCP port.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1024x768x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }  // ":N"
    _XDisplay* connection() const { return connection_; }

    // What a program needs in its environment to show its windows here and nowhere else:
    // DISPLAY set to this server; WAYLAND_DISPLAY and SDL_VIDEODRIVER removed; a session bus
    // address that leads nowhere, since with none at all libdbus would start a bus daemon on
    // this display that outlives the test.
    EnvironmentChanges environment() const;

    // Viewable windows anywhere in the tree whose WM_NAME or _NET_WM_NAME is `title`.
    std::vector<AppWindow> find_windows(const std::string& title);
    // Waits until exactly one such window is viewable. Throws HarnessError on timeout, or at
    // once when `owner` is given and has ended (quoting its standard error).
    AppWindow wait_for_window(const std::string& title, milliseconds timeout, Process* owner = nullptr);

    // Stops the server (also done by the destructor).
    void stop();

private:
    std::optional<Process> server_;
    std::string name_;
    _XDisplay* connection_ = nullptr;
};

// i3 on a virtual display, as a tiling window manager meets the game, with a configuration of
// the test's own written into `folder`: no bar, thin borders, focus that does not follow the
// mouse, and its control socket and runtime files kept in that folder, so nothing of it outlives
// the test. Constructed once it answers on its socket; throws HarnessError, quoting its standard
// error, if it does not. Windows whose size hints fix their size float at that size.
class TilingWindowManager {
public:
    TilingWindowManager(const VirtualDisplay& display, const std::filesystem::path& folder);

    // Sends one command (e.g. "[id=4194308] floating disable") and returns i3-msg's result.
    RunResult command(const std::string& command) const;

private:
    static LaunchOptions launch_in(const VirtualDisplay& display, const std::filesystem::path& folder);

    std::filesystem::path socket_;
    Process process_;
};

// ---------------------------------------------------------------------------------------------
// The game

// Launch options for the game binary of this build, started from `working_directory` (the
// source tree, where assets/ lies, by default). With a display, it shows its window there;
// with none, DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are removed and XDG_RUNTIME_DIR points
// at `no_display_runtime_dir`, so the game cannot reach any display at all.
LaunchOptions game_on(const VirtualDisplay& display, std::filesystem::path working_directory = source_directory());
LaunchOptions game_without_display(const std::filesystem::path& no_display_runtime_dir,
                                   std::filesystem::path working_directory = source_directory());

inline constexpr const char* GAME_TITLE = "Dovrane";

}  // namespace e2e
