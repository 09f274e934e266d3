// What the status line says and where it stands (game/font_file.hpp has the font that writes it).
#pragma once

#include <string>

inline constexpr int STATUS_LINE_X = 10;
inline constexpr int STATUS_LINE_Y = 10;

// The speed to two places, half to even, trailing zeros dropped while one digit remains:
// 5.5, 5.75, 6.0.
std::string format_speed(double speed);

// "Length: <length>    Speed: <speed>".
std::string status_text(int length, double speed);
