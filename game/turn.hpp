// One turn of the frame loop, the same for the game and for everything that drives it.
#pragma once

class FrameClock;
class Game;
class GameWindow;

// Reads the input, runs the logic step, draws and presents the frame, and waits out the rest of
// the period. A quit request still lets its own turn run to the end; the result says whether one
// came.
bool play_turn(Game& game, GameWindow& window, FrameClock& clock);
