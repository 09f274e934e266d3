// The Linux desktop's fatal report and drawing steps: the report in SDL's message box for a
// player without a terminal; the game draws in its window's surface, which shows each frame as it
// is presented, and SDL's own blitter draws the status line in it.
#include "game/system.hpp"

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "common/sdl_error.hpp"

namespace {

pid_t the_game = 0;

// Runs in the process that SDL starts to draw the box: it goes when the game goes, rather than
// stay on the screen with the report of a game that has been ended.
void end_with_the_game() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != the_game) {
        ::_exit(1);  // the game ended before the line above took effect
    }
}

}  // namespace

void show_fatal_report(const std::string& report) {
    // Started from a terminal, the player reads the report where the command was typed, and a box
    // would only hold the terminal until answered. Started from a menu or a file manager, standard
    // error leads to a session log or nowhere, and a window of its own is all the player sees.
    if (::isatty(STDERR_FILENO) == 1) {
        return;
    }
    // The box shows on the display the game was using. With none (SDL fell back to a driver that
    // shows nothing) there is nowhere to show it, and SDL would only start processes that fail.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        return;
    }
    // SDL turns SIGTERM and SIGINT into quit events, which nothing reads while the box waits: a
    // logout or a kill must still end the game at once.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    the_game = ::getpid();
    ::pthread_atfork(nullptr, nullptr, end_with_the_game);
    // As on Windows: works with SDL started or not, and waits for the player to close the box.
    // This box does not wrap its text, and a path can make the report wider than any screen.
    const std::string lines = broken_into_lines(report, 100);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Dovrane", lines.c_str(), nullptr);
}

SDL_Surface* page_frame() { return nullptr; }

void show_page_frame() {}

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return SDL_BlitSurface(image, nullptr, screen, corner);
}
