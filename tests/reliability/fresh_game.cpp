// Prints how a fresh game begins in this process, as the game's own start makes it: the snake's
// first heading, the food's first cell and the cells it would move to next, one to a line. The
// fresh-start test runs it several times and compares.
#include <cstdio>

#include "game/game.hpp"

int main() {
    Game game;
    std::printf("heading %d %d\n", game.snake.direction.dx, game.snake.direction.dy);
    for (int meal = 0; meal < 16; ++meal) {
        std::printf("food %d %d\n", game.feed.position.x, game.feed.position.y);
        game.feed.create();
    }
    return 0;
}
