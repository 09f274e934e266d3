// The game object: owns the snake and the food, reads the player's input, runs the logic step
// and composes each frame.
#pragma once

#include <SDL_rect.h>

#include "pieces/feed.hpp"
#include "pieces/snake.hpp"

struct SDL_Surface;

class Game {
public:
    Snake snake;
    Feed feed;
    double speed = (20.0 + 2) / 4;  // turns, and cells, per second

    // Takes every pending event at once and steers the snake by its arrow-key presses.
    // Returns true when a quit request came; the events after it are dropped.
    bool process_events();
    // Moves the snake, lets it eat and sets the speed from its length.
    void run_logic();
    void check_eat(Snake& snake, Feed& feed);
    void display_frame(SDL_Surface* screen);
    // Draws "Length: <n>    Speed: <s>" at (10, 10) and returns the area the line's image covers;
    // throws std::runtime_error when the font cannot be opened or the text cannot be rendered or
    // drawn.
    SDL_Rect draw_info(int length, double speed, SDL_Surface* screen);
};
