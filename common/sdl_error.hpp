// Failure reports: a failed SDL call as what failed plus SDL's own text, kept to one line.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

class SdlError : public std::runtime_error {
public:
    // Reads SDL's error text, so construct it only right after a call that reported failure:
    // SDL leaves stale text behind after calls that succeed. Some calls fail without a word;
    // the report then gives `reason_if_silent`, so it never ends in an empty reason.
    explicit SdlError(const std::string& what_failed,
                      const std::string& reason_if_silent = "the media library gave no reason");
};

// `text` with its control characters written as escapes (\n, \t, \xNN), so that a failure report
// naming a path stays on one line whatever characters the path holds.
std::string single_line(const std::string& text);

// `line` broken into lines of at most `width` letters (UTF-8 sequences, never split), for a
// message box that does not wrap text itself. Each break goes after the last space or slash
// that leaves the line at least half full, so that words and path components stay whole where
// they can, and within a word where they cannot.
std::string broken_into_lines(const std::string& line, std::size_t width);
