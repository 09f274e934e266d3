// The sentence a failure's message box leads with, chosen by the kind of failure.
#include "game/failure.hpp"

#include <string_view>

#include "common/sdl_error.hpp"

FailureKind kind_of(const std::exception& failure) {
    const auto* known = dynamic_cast<const KnownFailure*>(&failure);
    return known != nullptr ? known->kind() : FailureKind::other;
}

std::string sentence_for_player(FailureKind kind, const std::string& report) {
    switch (kind) {
        case FailureKind::missing_game_files:
            return "Dovrane's files are incomplete or damaged. Please reinstall the game.";
        case FailureKind::no_display: return "Dovrane needs a graphical desktop to run, and it found none.";
        case FailureKind::other: break;
    }
    // Every report of the game's own reads "dovrane: cannot <what>: <reason>"; a failure from
    // elsewhere (a library's exception) has no such part to name.
    std::string_view what(report);
    if (what.starts_with("dovrane: ")) {
        what.remove_prefix(std::string_view("dovrane: ").size());
    }
    if (!what.starts_with("cannot ")) {
        return "Dovrane had to stop because of an error.";
    }
    return "Dovrane had to stop because it " + std::string(what.substr(0, what.find(": "))) + ".";
}

std::string report_box_text(FailureKind kind, const std::string& report, std::size_t width) {
    return broken_into_lines(sentence_for_player(kind, report), width) + "\n\n" + broken_into_lines(report, width);
}
