// The private X server and what a player or a window manager does with a window on it: find it
// by name, read its size and pixels, focus it, type on it, ask it to close.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "harness.hpp"

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------

Screenshot::Screenshot(int width, int height, std::vector<Rgb> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // Looks at the members, because the parameter `pixels` has already been moved from. Negative
    // sizes are ruled out before the cast to an unsigned type, and the cast keeps the product from
    // overflowing int.
    if (width_ < 0 || height_ < 0 || pixels_.size() != static_cast<std::size_t>(width_) * height_) {
        throw std::invalid_argument("a screenshot needs width x height pixels");
    }
}

Rgb Screenshot::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside a " +
                                std::to_string(width_) + " x " + std::to_string(height_) + " screenshot");
    }
    // Pixels lie row by row from the top: in an 800-pixel-wide picture, (400, 300) is at index 300
    // * 800 + 400 = 240400.
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

// Checks the right end here and leaves the start and the row to get(). The span views this
// screenshot's own pixels, so it must not outlive it.
std::span<const Rgb> Screenshot::run(int x, int y, int count) const {
    // Subtracting from the width avoids an overflow in x + count. In an 800-pixel-wide picture, 20
    // pixels from x = 780 fit and from 781 do not.
    if (count < 0 || x > width_ - count) {
        throw std::out_of_range(std::to_string(count) + " pixels from (" + std::to_string(x) + ", " +
                                std::to_string(y) + ") run outside a " + std::to_string(width_) + " x " +
                                std::to_string(height_) + " screenshot");
    }
    get(x, y);  // the same bounds as a single pixel's otherwise
    return std::span<const Rgb>(pixels_).subspan(static_cast<std::size_t>(y) * width_ + x,
                                                 static_cast<std::size_t>(count));
}

// Binary PPM: a short text header, then three bytes a pixel. The stream is opened in binary mode
// so that no byte is translated.
void Screenshot::save_ppm(const fs::path& file) const {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << width_ << ' ' << height_ << "\n255\n";
    for (const Rgb& pixel : pixels_) {
        out.put(static_cast<char>(pixel.r)).put(static_cast<char>(pixel.g)).put(static_cast<char>(pixel.b));
    }
    // A failed open or an earlier failed write leaves the stream in its failed state, so one check
    // after the loop reports it.
    if (!out) {
        throw HarnessError("cannot write " + file.string());
    }
}

std::ostream& operator<<(std::ostream& out, Rgb colour) {
    // The casts print numbers; a std::uint8_t would go out as a character.
    return out << '(' << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ')';
}

// ---------------------------------------------------------------------------------------------

namespace {

// Xlib's default error handler ends the process; the harness wants a failed request (a window
// that vanished between two calls, say) as a result it can look at.
int last_x_error = Success;

// Returning lets Xlib carry on after the failed request. The code goes into one variable shared by
// all connections, which XErrorTrap reads and resets.
int record_x_error(Display*, XErrorEvent* event) {
    last_x_error = event->error_code;
    return 0;
}

// Xlib has one error handler for the whole process, so a single installation serves all the
// displays a test opens.
void install_x_error_handler() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(record_x_error); });
}

// Collects the X errors of the requests made between construction and finish().
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : display_(display) {
        // Requests are buffered and their errors come back later. Waiting for the server here lets
        // errors of earlier requests arrive before the code is cleared, so they are not blamed on
        // the trapped ones.
        XSync(display_, False);
        last_x_error = Success;
    }
    // The error code of the first failed request since construction, Success if none failed.
    int finish() {
        // Without this second round trip, an error of the trapped requests could still be on its
        // way. Traps must not overlap: finishing an inner one resets the code the outer one would
        // read.
        XSync(display_, False);
        const int error = last_x_error;
        last_x_error = Success;
        return error;
    }

private:
    Display* display_;
};

std::string x_error_text(Display* display, int code) {
    char text[256] = {};
    XGetErrorText(display, code, text, sizeof text);
    return text;
}

// Gives "" when the property is missing, has another type or is not made of bytes, or when the
// window has gone. The length of 4096 counts 32-bit units, so at most 16384 bytes are read.
std::string text_property(Display* display, Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &actual_format, &count,
                           &remaining, &data) != Success ||
        data == nullptr) {
        return "";
    }
    std::string text;
    if (actual_type == type && actual_format == 8) {
        // Copied by count, not up to the first zero byte, because WM_CLASS holds zero bytes inside
        // its value.
        text.assign(reinterpret_cast<const char*>(data), count);
    }
    XFree(data);
    return text;
}

std::string wm_name_of(Display* display, Window window) {
    return text_property(display, window, XA_WM_NAME, XA_STRING);
}

// The name in UTF-8, kept in a property apart from WM_NAME. The False arguments create the atoms
// if the server does not know them yet.
std::string net_wm_name_of(Display* display, Window window) {
    return text_property(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                         XInternAtom(display, "UTF8_STRING", False));
}

// IsViewable requires the window and its ancestors to be mapped. A window that has vanished makes
// the attribute call return 0 and counts as not viewable.
bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Walks the window tree depth first. It descends below the top level because a window manager puts
// a program's window inside a frame of its own. One of the two names matching is enough, and the
// window is added once even if both do.
void collect_named(Display* display, Window window, const std::string& title, std::vector<Window>& found) {
    if (viewable(display, window) &&
        (wm_name_of(display, window) == title || net_wm_name_of(display, window) == title)) {
        found.push_back(window);
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that vanished during the walk has no children to offer; the search goes on with its
    // siblings.
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return;
    }
    // Copied so that Xlib's list can be freed before the recursion. Without children the pointer
    // may be null and the count 0, which gives an empty vector.
    const std::vector<Window> kids(children, children + count);
    if (children != nullptr) {
        XFree(children);
    }
    for (Window child : kids) {
        collect_named(display, child, title, found);
    }
}

// One colour channel of X pixel values, widened or narrowed to 8 bits; where it lies in a pixel
// is worked out once for a whole picture.
class Channel {
public:
    // For the mask 0xff0000 the shift is 16 and the width 8 bits. A zero mask gets shift 0, since
    // counting its trailing zeros would give the type's full width.
    explicit Channel(unsigned long mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), bits_(std::popcount(mask)) {}

    std::uint8_t of(unsigned long pixel) const {
        if (mask_ == 0) {
            return 0;
        }
        const unsigned long value = (pixel & mask_) >> shift_;
        // Wide channels drop their low bits: of 10 bits, 1023 >> 2 = 255. Narrow ones are
        // stretched so that their maximum becomes 255: of 5 bits, 31 gives 255 and 16 gives 16 *
        // 255 / 31 = 131.
        if (bits_ >= 8) {
            return static_cast<std::uint8_t>(value >> (bits_ - 8));
        }
        return static_cast<std::uint8_t>(value * 255 / ((1UL << bits_) - 1));
    }

private:
    unsigned long mask_;
    int shift_;
    int bits_;
};

// The pixel values of one row of a picture. A 32-bit picture, what a 24-bit-deep server gives, is
// read straight from its bytes: Xlib's per-pixel call costs several times more, which under an
// emulator or on a loaded machine stretches each capture to a second and more, while the game
// moves on several cells between two looks. Other layouts go through Xlib.
void row_pixels(XImage* image, int y, std::vector<unsigned long>& row) {
    // The caller passes the same vector for each row, so its storage is reused; all entries are
    // overwritten.
    row.resize(static_cast<std::size_t>(image->width));
    if (image->bits_per_pixel != 32) {
        for (int x = 0; x < image->width; ++x) {
            row[static_cast<std::size_t>(x)] = XGetPixel(image, x, y);
        }
        return;
    }
    // The image states its own byte order, which need not be this machine's, so the value is put
    // together byte by byte.
    const bool least_first = image->byte_order == LSBFirst;
    // Rows start bytes_per_line apart, which may include padding after the last pixel.
    const auto* bytes =
        reinterpret_cast<const unsigned char*>(image->data) + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
    for (int x = 0; x < image->width; ++x, bytes += 4) {
        // The top byte is widened before its shift: as an int, a value of 128 or more would reach
        // the sign bit and spread into the upper half of a 64-bit long. Least significant first,
        // the bytes 0, 150, 100, 0 make 0x649600: red 100, green 150, blue 0 under the usual
        // masks.
        row[static_cast<std::size_t>(x)] =
            least_first ? bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<unsigned long>(bytes[3]) << 24
                        : bytes[3] | bytes[2] << 8 | bytes[1] << 16 | static_cast<unsigned long>(bytes[0]) << 24;
    }
}

// Lets std::unique_ptr own an XImage; XDestroyImage frees the pixel data together with the
// structure.
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }  // a macro, so no function pointer
};

}  // namespace

// ---------------------------------------------------------------------------------------------

VirtualDisplay::VirtualDisplay(const std::string& screen) {
    // Installed before the first connection, so that no request made on it meets Xlib's default
    // handler.
    install_x_error_handler();
    // -displayfd 1: the server picks a free display number and writes it to its standard output
    // once it accepts connections.
    server_.emplace(
        LaunchOptions{"Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {}, {}});
    std::string number;
    // The poll ends in three ways: a full line gives the number, a server that ended without one
    // gives true with an empty number, and a timeout gives false. Waiting for the newline keeps a
    // half-written "1" of "12" from being taken for the number.
    const bool announced = poll_until(
        [&] {
            const std::string output = server_->standard_output();
            if (output.find('\n') == std::string::npos) {
                return !server_->running();
            }
            number = output.substr(0, output.find('\n'));
            return true;
        },
        milliseconds(20000));
    if (!announced || number.empty()) {
        const std::string error = server_->standard_error();
        // A constructor that throws does not run this class's destructor, so the server is ended
        // here, after its standard error has been read for the message.
        server_->kill();
        throw HarnessError("Xvfb did not start" + std::string(announced ? " (it ended)" : " within 20 s") +
                           "; its standard error:\n" + error);
    }
    name_ = ":" + number;
    // A failed attempt gives null and is repeated. The poll's own result is not needed, as
    // connection_ tells whether it succeeded.
    poll_until([&] { return (connection_ = XOpenDisplay(name_.c_str())) != nullptr; }, milliseconds(5000));
    if (connection_ == nullptr) {
        server_->kill();
        throw HarnessError("cannot connect to Xvfb on " + name_);
    }
}

VirtualDisplay::~VirtualDisplay() {
    try {
        stop();
    } catch (...) {
        // A destructor must not throw; the server is killed with the test process anyway.
    }
}

// May be called again, as the destructor does after an explicit stop: the connection is null by
// then and a server that has ended is left alone.
void VirtualDisplay::stop() {
    // The connection is closed while the server still runs, because Xlib ends the process when it
    // finds its server gone.
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
        connection_ = nullptr;
    }
    if (server_ && server_->running()) {
        server_->send_signal(SIGTERM);
        // SIGTERM gives the server time to clean up after itself; it is killed if it has not ended
        // within the wait.
        if (!server_->wait_for_exit(milliseconds(5000))) {
            server_->kill();
        }
    }
}

// Points a program at this server. The Wayland and SDL entries name variables that could otherwise
// lead SDL to another display or driver, and the D-Bus address keeps programs off the session bus
// of whoever runs the tests. Callers may change the result before using it.
EnvironmentChanges VirtualDisplay::environment() const {
    return {{"DISPLAY", name_},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dovrane-e2e/no-session-bus"}};
}

std::vector<AppWindow> VirtualDisplay::find_windows(const std::string& title) {
    if (connection_ == nullptr) {
        throw HarnessError("the virtual display is stopped");
    }
    std::vector<Window> found;
    XErrorTrap trap(connection_);
    collect_named(connection_, DefaultRootWindow(connection_), title, found);
    trap.finish();  // a window that went away during the walk is simply not found
    std::vector<AppWindow> windows;
    for (Window window : found) {
        // The window goes on using this display's connection, so it must not be used after the
        // display has been stopped or destroyed.
        windows.emplace_back(*this, window);
    }
    return windows;
}

// Wants exactly one match: with two windows of the same title it goes on waiting, and the error
// tells how many there were. Without an owner it simply waits for the timeout.
AppWindow VirtualDisplay::wait_for_window(const std::string& title, milliseconds timeout, Process* owner) {
    std::vector<AppWindow> found;
    bool owner_ended = false;
    poll_until(
        [&] {
            // The windows are looked up before the owner is checked, so a single window found in
            // the round in which the owner ended is still returned.
            found = find_windows(title);
            owner_ended = owner != nullptr && !owner->running();
            return found.size() == 1 || owner_ended;
        },
        timeout);
    if (found.size() == 1) {
        return found.front();
    }
    if (owner_ended) {
        throw HarnessError(owner->name() + " ended (" + owner->exit_status()->describe() + ") before a window '" +
                           title + "' showed; its standard error:\n" + owner->standard_error());
    }
    throw HarnessError(
        std::to_string(found.size()) + " windows named '" + title + "' after " +
        std::to_string(scaled(timeout).count()) + " ms (wanted exactly one)" +
        (owner != nullptr ? "; standard error of " + owner->name() + ":\n" + owner->standard_error() : std::string()));
}

// ---------------------------------------------------------------------------------------------

std::string AppWindow::wm_name() const { return wm_name_of(display_->connection(), id_); }

std::string AppWindow::net_wm_name() const { return net_wm_name_of(display_->connection(), id_); }

// The property is a row of zero-terminated strings, the instance name and then the class: "a\0b\0"
// becomes {"a", "b"}.
std::vector<std::string> AppWindow::wm_class() const {
    const std::string both = text_property(display_->connection(), id_, XA_WM_CLASS, XA_STRING);
    std::vector<std::string> names;
    for (std::size_t start = 0; start < both.size();) {
        // A last string without its terminator runs to the end of the value; find() then gives
        // npos, which the minimum cuts to the size, and the loop stops.
        const std::size_t end = std::min(both.find('\0', start), both.size());
        names.push_back(both.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::optional<long> AppWindow::net_wm_pid() const {
    Display* display = display_->connection();
    XErrorTrap trap(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, id_, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                                          XA_CARDINAL, &type, &format, &count, &left, &data);
    trap.finish();
    std::optional<long> pid;
    // A window without the property reports type None, so the result stays empty; a value of
    // another type, width or count is refused as well.
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 1) {
        // Xlib hands out 32-bit property items as C longs, which take 8 bytes on 64-bit Linux, so
        // the value is read as a long.
        pid = *reinterpret_cast<const long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

WindowSize AppWindow::size() const {
    Display* display = display_->connection();
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    const bool got = XGetWindowAttributes(display, id_, &attributes) != 0;
    const int error = trap.finish();
    // The returned status and the trapped error are both looked at, so a window that has gone is
    // reported instead of a size of 0 x 0.
    if (!got || error != Success) {
        throw HarnessError("cannot read the size of window " + std::to_string(id_) + ": " +
                           x_error_text(display, error));
    }
    return WindowSize{attributes.width, attributes.height};
}

// Searches the window's WM_PROTOCOLS list for WM_DELETE_WINDOW. A window without the list, or one
// that has gone, gives false.
bool AppWindow::accepts_close_request() const {
    Display* display = display_->connection();
    XErrorTrap trap(display);
    Atom* protocols = nullptr;
    int count = 0;
    bool accepts = false;
    if (XGetWMProtocols(display, id_, &protocols, &count) != 0) {
        const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
        for (int i = 0; i < count; ++i) {
            accepts = accepts || protocols[i] == delete_window;
        }
        // Freed inside the branch, because a failed call gives no list to free.
        XFree(protocols);
    }
    trap.finish();
    return accepts;
}

Screenshot AppWindow::capture() const {
    Display* display = display_->connection();
    // Asked for before the trap below is set, because size() uses a trap of its own and would
    // clear the shared error code.
    const WindowSize extent = size();
    XErrorTrap trap(display);
    // The server refuses the request if the window is not viewable or the area reaches off the
    // screen, as it may when the size changed since it was read. That ends in the error below, not
    // in a partial picture.
    const std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display, id_, 0, 0, static_cast<unsigned>(extent.width), static_cast<unsigned>(extent.height),
                  AllPlanes, ZPixmap));
    const int error = trap.finish();
    if (!image || error != Success) {
        throw HarnessError("cannot capture window " + std::to_string(id_) + ": " + x_error_text(display, error));
    }
    // The masks belong to the whole image, so the shifts and widths are worked out once here and
    // not for each pixel.
    const Channel red(image->red_mask);
    const Channel green(image->green_mask);
    const Channel blue(image->blue_mask);
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(extent.width) * extent.height);
    std::vector<unsigned long> row;
    for (int y = 0; y < extent.height; ++y) {
        row_pixels(image.get(), y, row);
        for (const unsigned long pixel : row) {
            pixels.push_back(Rgb{red.of(pixel), green.of(pixel), blue.of(pixel)});
        }
    }
    return Screenshot(extent.width, extent.height, std::move(pixels));
}

// Captures again and again until `accept` agrees. A capture that fails is not retried: its error
// goes straight to the caller.
Screenshot AppWindow::wait_for_picture(const std::function<bool(const Screenshot&)>& accept, milliseconds timeout,
                                       Process* owner) const {
    const auto deadline = Clock::now() + scaled(timeout);
    std::optional<Screenshot> last;
    int pictures = 0;
    while (true) {
        // Checked before the capture, so that a program that crashed is reported with its exit
        // status and standard error and not as a window that cannot be captured.
        if (owner != nullptr && !owner->running()) {
            throw HarnessError(owner->name() + " ended (" + owner->exit_status()->describe() +
                               ") while the test waited for a picture; its standard error:\n" +
                               owner->standard_error());
        }
        last = capture();
        ++pictures;
        // The picture is judged before the clock is read, so even a timeout of zero gives one
        // picture a chance.
        if (accept(*last)) {
            return *last;
        }
        if (Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    // The process number keeps tests running side by side from overwriting each other's picture; a
    // later failure in the same process replaces the earlier one.
    const fs::path saved = fs::temp_directory_path() / ("dovrane-e2e-" + std::to_string(getpid()) + "-last.ppm");
    last->save_ppm(saved);
    throw HarnessError("no acceptable picture of the window in " + std::to_string(pictures) + " captures over " +
                       std::to_string(scaled(timeout).count()) + " ms; the last one is in " + saved.string());
}

// Sets the focus and then confirms it. The server rejects the request for a window that is not
// viewable, which the trap turns into an error.
void AppWindow::focus() const {
    Display* display = display_->connection();
    XErrorTrap trap(display);
    XSetInputFocus(display, id_, RevertToPointerRoot, CurrentTime);
    const int error = trap.finish();
    if (error != Success) {
        throw HarnessError("cannot focus window " + std::to_string(id_) + ": " + x_error_text(display, error));
    }
    // An accepted request does not prove that the window holds the focus, since a window manager
    // may pass it on, so the server is asked until it names this window.
    const bool focused = poll_until(
        [&] {
            Window holder = 0;
            int revert = 0;
            XGetInputFocus(display, &holder, &revert);
            return holder == id_;
        },
        milliseconds(2000));
    if (!focused) {
        throw HarnessError("window " + std::to_string(id_) + " did not take the keyboard focus");
    }
}

// xdotool is given no window and types into whichever has the focus, so focus() must come first.
// The keys go into a single run, pressed in the order given.
void AppWindow::press_keys(const std::vector<std::string>& keys) const {
    focus();
    std::vector<std::string> arguments{"key"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    // DISPLAY is set to the private server, so that the keys do not land on the desktop of whoever
    // runs the tests.
    const RunResult result =
        run(LaunchOptions{"xdotool", arguments, {}, {{"DISPLAY", display_->name()}}}, milliseconds(10000));
    if (!result.status.success()) {
        throw HarnessError("xdotool key failed (" + result.status.describe() + "): " + result.error);
    }
}

// Sends what a window manager sends when its close button is clicked. The program decides what to
// do with it, and this returns without waiting for the window to go.
void AppWindow::request_close() const {
    Display* display = display_->connection();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id_;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes data.l the part that counts: first the protocol's atom, then a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XErrorTrap trap(display);
    // With no event mask the message goes to the client that created the window. The return value
    // covers just the sending side; a window that no longer exists shows up through the trap.
    const bool sent = XSendEvent(display, id_, False, NoEventMask, &event) != 0;
    const int error = trap.finish();
    if (!sent || error != Success) {
        throw HarnessError("cannot send the close request to window " + std::to_string(id_) + ": " +
                           x_error_text(display, error));
    }
}

// ---------------------------------------------------------------------------------------------

LaunchOptions game_on(const VirtualDisplay& display, fs::path working_directory) {
    return LaunchOptions{game_binary(), {}, std::move(working_directory), display.environment()};
}

LaunchOptions game_without_display(const fs::path& no_display_runtime_dir, fs::path working_directory) {
    // Unsetting WAYLAND_DISPLAY is not enough: Wayland clients then try the default socket name in
    // the runtime folder, so that is pointed at the caller's folder, which must hold no such
    // socket.
    return LaunchOptions{game_binary(),
                         {},
                         std::move(working_directory),
                         {{"DISPLAY", std::nullopt},
                          {"WAYLAND_DISPLAY", std::nullopt},
                          {"SDL_VIDEODRIVER", std::nullopt},
                          {"XDG_RUNTIME_DIR", no_display_runtime_dir.string()}}};
}

// The socket path must be the one launch_in() writes into the configuration, or command() would
// not reach this i3.
TilingWindowManager::TilingWindowManager(const VirtualDisplay& display, const std::filesystem::path& folder)
    : socket_(folder / "i3-ipc.sock"), process_(launch_in(display, folder)) {
    // "nop" does nothing in i3, so its success shows that the socket answers. The poll also stops
    // when i3 has ended, which is why running() is checked once more below.
    const bool answers =
        poll_until([&] { return !process_.running() || command("nop").status.success(); }, milliseconds(20000));
    if (!answers || !process_.running()) {
        throw HarnessError("i3 did not start; its standard error:\n" + process_.standard_error());
    }
}

// Prepares the folder that i3 is started in: its configuration, its runtime folder and an
// environment leading to the private display.
LaunchOptions TilingWindowManager::launch_in(const VirtualDisplay& display, const std::filesystem::path& folder) {
    const std::filesystem::path config = folder / "i3.config";
    // The unnamed stream closes at the end of this statement, so the file is complete before i3 is
    // started. The two focus settings keep the pointer and newly activated windows from taking the
    // focus a test has set.
    std::ofstream(config) << "# i3 config file (v4)\n"
                             "font pango:monospace 8\n"
                             "ipc-socket "
                          << (folder / "i3-ipc.sock").string()
                          << "\n"
                             "default_border pixel 2\n"
                             "default_floating_border pixel 2\n"
                             "focus_follows_mouse no\n"
                             "focus_on_window_activation none\n";
    // i3 keeps its log and its socket folder under the runtime folder, /tmp without one.
    const std::filesystem::path runtime = folder / "i3-runtime";
    std::filesystem::create_directories(runtime);
    // A runtime folder is meant to be open to its owner alone, so the permissions that the umask
    // left are replaced.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    EnvironmentChanges environment = display.environment();
    environment["XDG_RUNTIME_DIR"] = runtime.string();
    return LaunchOptions{"i3", {"-c", config.string()}, folder, environment};
}

// Runs i3-msg once for a command and waits for it. Naming the socket reaches this i3 and not
// another one running on the machine; a failure is left in the result for the caller to check.
RunResult TilingWindowManager::command(const std::string& command) const {
    return run(LaunchOptions{"i3-msg", {"-s", socket_.string(), command}, {}, {}}, milliseconds(10000));
}

}  // namespace e2e
