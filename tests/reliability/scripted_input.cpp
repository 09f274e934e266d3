// Event builders and the reference reading of a batch of input, for the reliability tests.
#include "scripted_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "common/constants.hpp"

// Outside the namespace below, because GoogleTest finds PrintTo by looking in the namespace of the
// printed type.
void PrintTo(const Direction& direction, std::ostream* out) {
    *out << "(" << direction.dx << ", " << direction.dy << ")";
}

void PrintTo(const Position& position, std::ostream* out) { *out << "(" << position.x << ", " << position.y << ")"; }

namespace reliability {

std::optional<Direction> pressed_direction(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) {
        return std::nullopt;
    }
    // The key symbol decides, not the scancode, so the keypad's 8 arrives as SDLK_KP_8 and falls
    // to the default; the modifiers are not looked at.
    switch (event.key.keysym.sym) {
        case SDLK_UP: return UP;
        case SDLK_DOWN: return DOWN;
        case SDLK_LEFT: return LEFT;
        case SDLK_RIGHT: return RIGHT;
        default: return std::nullopt;
    }
}

Direction heading_after(Direction heading, const std::vector<SDL_Event>& events) {
    for (const SDL_Event& event : events) {
        if (event.type == SDL_QUIT) {
            break;
        }
        // Each press is checked against the heading updated so far: from RIGHT, LEFT alone is
        // refused, but UP then LEFT ends at LEFT, because UP was taken first.
        if (const auto wanted = pressed_direction(event); wanted && wanted->opposite() != heading) {
            heading = *wanted;
        }
    }
    return heading;
}

namespace {

constexpr std::array<SDL_Keycode, 4> ARROWS{SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT};
// Keys a player might hit by mistake, including the keypad's arrows, which are not arrow keys.
constexpr std::array<SDL_Keycode, 8> OTHER_KEYS{SDLK_a,    SDLK_w,    SDLK_SPACE,  SDLK_ESCAPE,
                                                SDLK_KP_8, SDLK_KP_4, SDLK_LSHIFT, SDLK_RETURN};
constexpr std::array<Uint16, 5> MODIFIERS{KMOD_NONE, KMOD_LSHIFT, KMOD_RCTRL, KMOD_LALT, KMOD_SHIFT | KMOD_CTRL};
constexpr std::array<Uint8, 7> WINDOW_EVENTS{SDL_WINDOWEVENT_SHOWN,     SDL_WINDOWEVENT_EXPOSED,
                                             SDL_WINDOWEVENT_MOVED,     SDL_WINDOWEVENT_ENTER,
                                             SDL_WINDOWEVENT_LEAVE,     SDL_WINDOWEVENT_FOCUS_GAINED,
                                             SDL_WINDOWEVENT_FOCUS_LOST};

// Both ends of the distribution are included, hence size() - 1, which needs a non-empty array. The
// standard does not fix the distribution's algorithm, so one seed can give other picks with
// another library.
template <typename Array>
auto pick(std::mt19937& random, const Array& values) {
    return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
}

}  // namespace

SDL_Event random_arrow_press(std::mt19937& random) {
    // One call in four draws from MODIFIERS, whose five entries include KMOD_NONE, so a modifier
    // is really held in about one press of five.
    const bool with_modifier = std::uniform_int_distribution<int>(0, 3)(random) == 0;
    return key_down(pick(random, ARROWS), with_modifier ? pick(random, MODIFIERS) : Uint16{KMOD_NONE});
}

// None of the eight equally likely kinds is a quit or a first press of an arrow, so mixing them
// into a batch leaves the result of heading_after unchanged.
SDL_Event noise_event(std::mt19937& random) {
    SDL_Event event{};
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
        case 0: return key_up(pick(random, ARROWS));
        case 1: return key_down(pick(random, ARROWS), pick(random, MODIFIERS), /*repeat=*/true);
        case 2: return key_down(pick(random, OTHER_KEYS), pick(random, MODIFIERS));
        case 3:
            event.type = SDL_MOUSEMOTION;
            event.motion.x = std::uniform_int_distribution<int>(0, 799)(random);
            event.motion.y = std::uniform_int_distribution<int>(0, 599)(random);
            event.motion.xrel = 3;
            return event;
        case 4:
            event.type = std::uniform_int_distribution<int>(0, 1)(random) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.clicks = 1;
            return event;
        case 5:
            event.type = SDL_MOUSEWHEEL;
            event.wheel.y = -1;
            return event;
        case 6:
            event.type = SDL_WINDOWEVENT;
            event.window.event = pick(random, WINDOW_EVENTS);
            return event;
        default:
            event.type = SDL_TEXTINPUT;
            // The zeroed event supplies the terminating null after this character.
            event.text.text[0] = 'x';
            return event;
    }
}

void start_sdl_video() {
    // Tests run without a display; a driver named by the environment still wins.
    setenv("SDL_VIDEODRIVER", "dummy", /*overwrite=*/0);
    // ASSERT_EQ needs a void function and returns only from this one, so a caller must check for a
    // fatal failure before going on.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Starting video can queue events of its own; dropping them lets a test count only what it
    // pushes.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace reliability
