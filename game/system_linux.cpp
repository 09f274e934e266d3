// The Linux desktop's fatal report and drawing steps: the report in SDL's message box for a
// player without a terminal, the window shows each frame as it is presented, and SDL's own
// blitter blends the status line.
#include "game/system.hpp"

#include <SDL.h>
#include <unistd.h>

#include <csignal>

#include "common/sdl_error.hpp"

void show_fatal_report(const std::string& report) {
    // Started from a terminal, the player reads the report where the command was typed, and a box
    // would only hold the terminal until answered. Started from a menu or a file manager, standard
    // error leads to a session log or nowhere, and a window of its own is all the player sees.
    if (::isatty(STDERR_FILENO) == 1) {
        return;
    }
    // SDL turns SIGTERM and SIGINT into quit events, which nothing reads while the box waits: a
    // logout or a kill must still end the game at once.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    // As on Windows: works with SDL started or not, and waits for the player to close the box.
    // This box does not wrap its text, and a path can make the report wider than any screen.
    const std::string lines = broken_into_lines(report, 100);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Dovrane", lines.c_str(), nullptr);
}

void let_the_frame_show() {}

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return SDL_BlitSurface(image, nullptr, screen, corner);
}
