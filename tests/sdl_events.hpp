// The SDL events a player's keyboard and window produce, built by hand for tests that push them
// into SDL's queue.
#pragma once

#include <SDL.h>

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

}  // namespace test
