// The five steps of a turn, always in this order.
#include "game/turn.hpp"

#include "game/frame_clock.hpp"
#include "game/game.hpp"
#include "game/window.hpp"

bool play_turn(Game& game, GameWindow& window, FrameClock& clock) {
    const bool quit = game.process_events();
    game.run_logic();
    game.display_frame(window.screen());
    window.present();
    clock.wait(game.speed);
    return quit;
}
