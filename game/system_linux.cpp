// The Linux desktop's fatal report and drawing steps: the report in SDL's message box for a
// player without a terminal, on X11 given the game window's class and process ID; the game draws
// in its window's surface, which shows each frame as it is presented, and SDL's own blitter draws
// the status line in it.
#include "game/system.hpp"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "common/sdl_error.hpp"
#include "game/failure.hpp"
#include "game/window.hpp"

// Only Xlib's types and macros: its functions are looked up at run time, where SDL has loaded it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

pid_t the_game = 0;

// SDL's X11 message box sets no WM_CLASS and no _NET_WM_PID, so a task bar cannot put it with
// the game, and SDL offers no way to set them: it draws the box in a process of its own, on a
// connection of its own. The namer gives the box the game window's names from outside, as any
// X client may set another's properties: on a connection of its own, it watches the windows
// made on the screen from before the box is asked for, and gives the first dialog titled Dovrane
// the class the game's window has (SDL_VIDEO_X11_WMCLASS, game/window.hpp), the game's process
// ID and its host's name, as SDL gives the game's window. A window manager reads them as they
// change; one that read the box before they came sees them on its next look.
class ReportBoxNamer {
public:
    ReportBoxNamer() {
        if (::pipe(stop_) != 0) {
            stop_[0] = stop_[1] = -1;
            return;
        }
        std::promise<bool> watching;
        std::future<bool> ready = watching.get_future();
        thread_ = std::thread([this, promise = std::move(watching)]() mutable { watch(promise); });
        // SDL must not make the box before the namer watches, and a namer that cannot start
        // (no libX11, a display that does not answer) must not keep the box waiting.
        if (ready.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ::close(stop_[1]);
            stop_[1] = -1;
        }
    }

    ~ReportBoxNamer() {
        if (stop_[1] >= 0) {
            ::close(stop_[1]);  // ends the watch if it is still on
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        if (stop_[0] >= 0) {
            ::close(stop_[0]);
        }
    }

    ReportBoxNamer(const ReportBoxNamer&) = delete;
    ReportBoxNamer& operator=(const ReportBoxNamer&) = delete;

private:
    template <typename Function>
    static Function* find(void* library, const char* name) {
        return reinterpret_cast<Function*>(SDL_LoadFunction(library, name));
    }

    void watch(std::promise<bool>& watching) {
        void* library = SDL_LoadObject("libX11.so.6");
        auto* open_display = library ? find<decltype(XOpenDisplay)>(library, "XOpenDisplay") : nullptr;
        auto* close_display = library ? find<decltype(XCloseDisplay)>(library, "XCloseDisplay") : nullptr;
        auto* intern_atom = library ? find<decltype(XInternAtom)>(library, "XInternAtom") : nullptr;
        auto* select_input = library ? find<decltype(XSelectInput)>(library, "XSelectInput") : nullptr;
        auto* synchronize = library ? find<decltype(XSync)>(library, "XSync") : nullptr;
        next_event_ = library ? find<decltype(XNextEvent)>(library, "XNextEvent") : nullptr;
        pending_ = library ? find<decltype(XPending)>(library, "XPending") : nullptr;
        get_property_ = library ? find<decltype(XGetWindowProperty)>(library, "XGetWindowProperty") : nullptr;
        change_property_ = library ? find<decltype(XChangeProperty)>(library, "XChangeProperty") : nullptr;
        free_ = library ? find<decltype(XFree)>(library, "XFree") : nullptr;
        auto* set_error_handler = library ? find<decltype(XSetErrorHandler)>(library, "XSetErrorHandler") : nullptr;
        Display* display = nullptr;
        if (open_display && close_display && intern_atom && select_input && synchronize && next_event_ && pending_ &&
            get_property_ && change_property_ && free_ && set_error_handler) {
            display = open_display(nullptr);
        }
        if (display == nullptr) {
            watching.set_value(false);
            if (library != nullptr) {
                SDL_UnloadObject(library);
            }
            return;
        }
        // A window that goes before it is read is no failure: the box's windows are the ones
        // this looks for, and an error handler's default would end the game.
        XErrorHandler previous = set_error_handler([](Display*, XErrorEvent*) { return 0; });
        const Window root = DefaultRootWindow(display);
        select_input(display, root, SubstructureNotifyMask);
        window_type_ = intern_atom(display, "_NET_WM_WINDOW_TYPE", False);
        dialog_ = intern_atom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        process_id_ = intern_atom(display, "_NET_WM_PID", False);
        synchronize(display, False);
        watching.set_value(true);
        // Watched until the box is named, or the game no longer waits for it.
        bool named = false;
        while (!named) {
            while (!named && pending_(display) > 0) {
                XEvent event;
                next_event_(display, &event);
                Window window = 0;
                if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                    window = event.xcreatewindow.window;
                    select_input(display, window, PropertyChangeMask);  // then read what it has by now
                    synchronize(display, False);
                } else if (event.type == PropertyNotify) {
                    window = event.xproperty.window;
                }
                if (window != 0 && is_report_box(display, window)) {
                    name(display, window);
                    named = true;
                }
            }
            pollfd sources[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (!named && (::poll(sources, 2, -1) < 0 || sources[1].revents != 0)) {
                break;
            }
        }
        synchronize(display, False);
        close_display(display);
        set_error_handler(previous);
        SDL_UnloadObject(library);
    }

    std::string property(Display* display, Window window, Atom name) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (get_property_(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &left,
                          &data) == Success &&
            data != nullptr) {
            // Xlib hands 16- and 32-bit items over as shorts and longs, whatever their size.
            const std::size_t item = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
            value.assign(reinterpret_cast<const char*>(data), count * item);
        }
        if (data != nullptr) {
            free_(data);
        }
        return value;
    }

    bool is_report_box(Display* display, Window window) const {
        if (property(display, window, XA_WM_NAME) != "Dovrane") {
            return false;
        }
        const std::string types = property(display, window, window_type_);
        for (std::size_t at = 0; at + sizeof(long) <= types.size(); at += sizeof(long)) {
            long type = 0;
            std::memcpy(&type, types.data() + at, sizeof type);
            if (static_cast<Atom>(type) == dialog_) {
                return true;
            }
        }
        return false;
    }

    void name(Display* display, Window window) const {
        const char* own = std::getenv("SDL_VIDEO_X11_WMCLASS");
        const std::string window_class = own != nullptr && *own != '\0' ? own : DESKTOP_ID;
        const std::string both = window_class + '\0' + window_class + '\0';
        change_property_(display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(both.data()), static_cast<int>(both.size()));
        const long process = static_cast<long>(::getpid());
        change_property_(display, window, process_id_, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(&process), 1);
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) {
            change_property_(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
        }
    }

    int stop_[2] = {-1, -1};
    std::thread thread_;
    decltype(XNextEvent)* next_event_ = nullptr;
    decltype(XPending)* pending_ = nullptr;
    decltype(XGetWindowProperty)* get_property_ = nullptr;
    decltype(XChangeProperty)* change_property_ = nullptr;
    decltype(XFree)* free_ = nullptr;
    Atom window_type_ = 0;
    Atom dialog_ = 0;
    Atom process_id_ = 0;
};

// Runs in the process that SDL starts to draw the box: it goes when the game goes, rather than
// stay on the screen with the report of a game that has been ended.
void end_with_the_game() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != the_game) {
        ::_exit(1);  // the game ended before the line above took effect
    }
}

}  // namespace

void show_fatal_report(const std::string& report, FailureKind kind) {
    // Started from a terminal, the player reads the report where the command was typed, and a box
    // would only hold the terminal until answered. Started from a menu or a file manager, standard
    // error leads to a session log or nowhere, and a window of its own is all the player sees.
    if (::isatty(STDERR_FILENO) == 1) {
        return;
    }
    // The box shows on the display the game was using. With none (SDL fell back to a driver that
    // shows nothing) there is nowhere to show it, and SDL would only start processes that fail.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        return;
    }
    // SDL turns SIGTERM and SIGINT into quit events, which nothing reads while the box waits: a
    // logout or a kill must still end the game at once.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    the_game = ::getpid();
    ::pthread_atfork(nullptr, nullptr, end_with_the_game);
    // As on Windows: works with SDL started or not, and waits for the player to close the box.
    // This box does not wrap its text, and a path can make the report wider than any screen.
    const std::string text = report_box_text(kind, report, 100);
    // On Wayland SDL starts zenity, whose window is zenity's own, under its own app_id.
    std::optional<ReportBoxNamer> namer;
    if (std::strcmp(driver, "x11") == 0) {
        namer.emplace();
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Dovrane", text.c_str(), nullptr);
}

SDL_Surface* page_frame() { return nullptr; }

void show_page_frame() {}

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return SDL_BlitSurface(image, nullptr, screen, corner);
}
