// The SDL events a player's keyboard and window produce, built by hand, and SDL's queue that the
// tests push them into.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "common/constants.hpp"
#include "common/types.hpp"

namespace test {

inline SDL_Event event_of_type(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

inline SDL_Event key_down(SDL_Keycode key, Uint16 modifiers = KMOD_NONE, bool repeat = false) {
    SDL_Event event = event_of_type(SDL_KEYDOWN);
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = modifiers;
    return event;
}

inline SDL_Event key_up(SDL_Keycode key) {
    SDL_Event event = key_down(key);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    return event;
}

inline SDL_Event quit_request() { return event_of_type(SDL_QUIT); }

// The SDL keycode of the arrow key that steers towards `direction`.
inline SDL_Keycode arrow_keycode(Direction direction) {
    if (direction == UP) return SDLK_UP;
    if (direction == DOWN) return SDLK_DOWN;
    if (direction == LEFT) return SDLK_LEFT;
    return SDLK_RIGHT;
}

// Appends `events` to SDL's queue, failing the current test when SDL refuses one.
inline void push_events(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) {
        ASSERT_EQ(SDL_PushEvent(&event), 1) << "SDL refused an event: " << SDL_GetError();
    }
}

// How many events SDL's queue holds right now, after letting SDL gather pending input.
inline int queued_event_count() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace test
