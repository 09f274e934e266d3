// What a failure that ends the game says to a player: its kind, by what the player can do about
// it, and the message box's text, which leads with a sentence of that kind before the report.
#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>

enum class FailureKind {
    missing_game_files,  // a file that ships with the game is missing or unreadable: reinstalling mends it
    no_display,          // there is no graphical desktop to show the window on
    other,
};

// A failure whose kind is known where it happens; `what()` is its report, as any failure's.
class KnownFailure : public std::runtime_error {
public:
    KnownFailure(FailureKind kind, const std::string& report) : std::runtime_error(report), kind_(kind) {}
    FailureKind kind() const { return kind_; }

private:
    FailureKind kind_;
};

// The kind of `failure`: a KnownFailure's own, FailureKind::other for any other.
FailureKind kind_of(const std::exception& failure);

// The sentence a player reads first: for missing game files that the files are incomplete and
// the game wants reinstalling; with no display that it needs a graphical desktop; otherwise what
// failed, read off `report` ("dovrane: cannot ...: reason").
std::string sentence_for_player(FailureKind kind, const std::string& report);

// The text of the message box for `report`, the line on standard error: the sentence, a blank
// line, then the report as it stands, both broken into lines of at most `width` letters for a
// box that does not wrap (broken_into_lines, common/sdl_error.hpp); 0 leaves them whole.
std::string report_box_text(FailureKind kind, const std::string& report, std::size_t width);
