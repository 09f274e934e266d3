// Board geometry, the four steering directions and the palette, fixed for the whole run.
#pragma once

#include "common/types.hpp"

inline constexpr int SCREEN_WIDTH = 800;
inline constexpr int SCREEN_HEIGHT = 600;
inline constexpr int GRID_SIZE = 20;
inline constexpr int GRID_WIDTH = SCREEN_WIDTH / GRID_SIZE;
inline constexpr int GRID_HEIGHT = SCREEN_HEIGHT / GRID_SIZE;
static_assert(GRID_WIDTH * GRID_SIZE == SCREEN_WIDTH && GRID_HEIGHT * GRID_SIZE == SCREEN_HEIGHT,
              "the board must hold a whole number of cells");

inline constexpr Direction UP{0, -1};
inline constexpr Direction DOWN{0, 1};
inline constexpr Direction LEFT{-1, 0};
inline constexpr Direction RIGHT{1, 0};

inline constexpr Color WHITE{255, 255, 255};
inline constexpr Color ORANGE{250, 150, 0};
inline constexpr Color GRAY{100, 100, 100};
// Round the board when a window manager makes the window larger or smaller than the board: dark,
// so that the board's white edge and its walls show against it.
inline constexpr Color LETTERBOX{32, 34, 40};
