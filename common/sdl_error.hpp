// The one error type of the game: a failed SDL call, reported as what failed plus SDL's own text.
#pragma once

#include <stdexcept>
#include <string>

class SdlError : public std::runtime_error {
public:
    // Reads SDL's error text, so construct it only right after a call that reported failure:
    // SDL leaves stale text behind after calls that succeed.
    explicit SdlError(const std::string& what_failed);
};
