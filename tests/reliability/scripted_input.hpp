// Building and queueing the SDL events a player's hardware would produce, for the tests that
// drive Game::process_events through SDL's real event queue (under the dummy video driver).
#pragma once

#include <SDL.h>

#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "common/types.hpp"
#include "tests/sdl_events.hpp"

// Readable failure messages for headings and cells.
void PrintTo(const Direction& direction, std::ostream* out);
void PrintTo(const Position& position, std::ostream* out);

namespace reliability {

using test::arrow_keycode;
using test::key_down;
using test::key_up;
using test::push_events;
using test::queued_event_count;
using test::quit_request;

// The step an event asks for when the game is to take it as a press: a first key-down of an
// arrow key, whatever modifiers are held. Repeats, releases and everything else ask for nothing.
std::optional<Direction> pressed_direction(const SDL_Event& event);

// The heading that `events` leave, starting from `heading`, when each press is judged against
// the heading the press before it left, and nothing after the first quit request counts.
Direction heading_after(Direction heading, const std::vector<SDL_Event>& events);

// One event the game must ignore: a release, a repeat, another key, the mouse, the window, text.
SDL_Event noise_event(std::mt19937& random);

// A key-down of a random arrow, now and then with a modifier held.
SDL_Event random_arrow_press(std::mt19937& random);

// Starts SDL's video (the dummy driver unless the environment names another) for one test
// program and empties the queue.
void start_sdl_video();

}  // namespace reliability
