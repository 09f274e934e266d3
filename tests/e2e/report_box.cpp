// The message box in which a game that fails shows its report: found once the report is on
// standard error, and closed the way a player closes it, so that the game can end.
#include "report_box.hpp"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/oracle.hpp"

namespace e2e {

struct DrawnText::Recording {
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    // By the writing client's resource base, then by place (y, x): the latest text written there.
    std::map<XID, std::map<std::pair<int, int>, std::string>> texts;
};

namespace {

std::uint16_t get16(const unsigned char* bytes) {
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A character of a two-byte text request (most significant byte first) as UTF-8.
void append_utf8(std::string& text, unsigned code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xc0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        text += static_cast<char>(0xe0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The text of one PolyText8/16 or ImageText8/16 request; `size` is its length in bytes.
std::string text_of_request(const unsigned char* request, std::size_t size) {
    const unsigned char type = request[0];
    const bool wide = type == X_PolyText16 || type == X_ImageText16;
    const std::size_t width = wide ? 2 : 1;
    std::string text;
    const auto append = [&](const unsigned char* from, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (wide) {
                append_utf8(text, (unsigned{from[2 * i]} << 8) | from[2 * i + 1]);
            } else {
                text += static_cast<char>(from[i]);
            }
        }
    };
    constexpr std::size_t header = 16;  // type, detail, length, drawable, context, x, y
    if (type == X_ImageText8 || type == X_ImageText16) {
        const std::size_t count = request[1];
        if (header + count * width <= size) {
            append(request + header, count);
        }
        return text;
    }
    // A PolyText request holds items: a length and a delta then the characters, or a length
    // of 255 and a font to switch to.
    std::size_t at = header;
    while (at + 2 <= size) {
        const std::size_t count = request[at];
        if (count == 255) {
            at += 5;
            continue;
        }
        if (count == 0 && request[at + 1] == 0) {
            break;  // the padding at the request's end
        }
        if (at + 2 + count * width > size) {
            break;
        }
        append(request + at + 2, count);
        at += 2 + count * width;
    }
    return text;
}

void on_intercepted(XPointer closure, XRecordInterceptData* intercepted) {
    auto& texts = *reinterpret_cast<std::map<XID, std::map<std::pair<int, int>, std::string>>*>(closure);
    if (intercepted->category == XRecordFromClient && intercepted->data_len * 4 >= 16) {
        const unsigned char* request = intercepted->data;
        const std::size_t size = std::size_t{get16(request + 2)} * 4;
        const int x = static_cast<std::int16_t>(get16(request + 12));
        const int y = static_cast<std::int16_t>(get16(request + 14));
        if (size <= intercepted->data_len * 4) {
            texts[intercepted->id_base][{y, x}] = text_of_request(request, size);
        }
    }
    XRecordFreeData(intercepted);
}

}  // namespace

DrawnText::DrawnText(const VirtualDisplay& display) : recording_(std::make_unique<Recording>()) {
    Recording& r = *recording_;
    r.control = XOpenDisplay(display.name().c_str());
    r.data = XOpenDisplay(display.name().c_str());
    int major = 0;
    int minor = 0;
    if (r.control == nullptr || r.data == nullptr || XRecordQueryVersion(r.control, &major, &minor) == 0) {
        throw HarnessError("the X server " + display.name() + " offers no RECORD extension to read text back with");
    }
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_PolyText8;
    range->core_requests.last = X_ImageText16;
    XRecordClientSpec clients = XRecordFutureClients;
    r.context = XRecordCreateContext(r.control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(r.control, False);
    if (r.context == 0 ||
        XRecordEnableContextAsync(r.data, r.context, on_intercepted, reinterpret_cast<XPointer>(&r.texts)) == 0) {
        throw HarnessError("cannot record what is drawn on " + display.name());
    }
    XSync(r.control, False);
}

DrawnText::~DrawnText() {
    Recording& r = *recording_;
    if (r.context != 0) {
        XRecordDisableContext(r.control, r.context);
        XSync(r.control, False);
        XRecordProcessReplies(r.data);
        XRecordFreeContext(r.control, r.context);
    }
    if (r.data != nullptr) {
        XCloseDisplay(r.data);
    }
    if (r.control != nullptr) {
        XCloseDisplay(r.control);
    }
}

std::vector<std::string> DrawnText::lines_in(const AppWindow& window) {
    Recording& r = *recording_;
    XSync(r.control, False);  // what was drawn before this call has reached the recording
    XRecordProcessReplies(r.data);
    // Each client's resources are numbered from its own base up, so the client that made the
    // window is the one with the greatest base at or below the window's number.
    const std::map<std::pair<int, int>, std::string>* places = nullptr;
    for (const auto& [base, texts] : r.texts) {
        if (base <= window.id()) {
            places = &texts;
        }
    }
    std::vector<std::string> lines;
    if (places == nullptr) {
        return lines;
    }
    std::optional<int> row;
    for (const auto& [place, text] : *places) {
        if (place.first != row) {
            lines.emplace_back();
            row = place.first;
        }
        lines.back() += text;
    }
    return lines;
}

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
            if (window.size() != WindowSize{oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT}) {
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
