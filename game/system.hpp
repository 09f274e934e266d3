// What the game asks of the system it runs on, behind plain functions: paths as UTF-8, mapping a
// data file (a regular file only) into memory, the path of the running program, showing a fatal
// report to a player who has no console, and the steps of drawing where a browser page differs from a
// desktop window. Each platform's forms lie in files of their own, picked in CMakeLists.txt:
// game/system_posix.cpp (the files, on Linux and in the browser), game/system_linux.cpp,
// game/system_windows.cpp and game/system_web.cpp; game/system.cpp holds what all share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

struct SDL_Rect;
struct SDL_Surface;
enum class FailureKind;

// `path` as UTF-8 text, the form SDL and the failure reports take.
std::string utf8_string(const std::filesystem::path& path);

// A regular file's bytes as they were when map_regular_file mapped them, read-only.
struct FileMapping {
    const unsigned char* bytes = nullptr;  // nullptr for an empty file
    std::size_t size = 0;
};

// Opens the file at `path` (UTF-8), if it is a regular file, without ever blocking on it (a named
// pipe or a device in its place is refused at once), and maps all of it into memory for reading,
// its size taken from the open file itself; the file itself is closed again at once. Returns true
// with `mapping` set (no bytes for an empty file); on failure false, with `reason` set to why, in
// words. The mapping stays valid, whatever happens to the name, until unmap_file: a file renamed
// over it or removed leaves it as it was. A file cut shorter in its place, not replaced, is the
// exception on POSIX systems: the bytes past its new end are gone, and reading them raises
// SIGBUS; Windows refuses to cut a mapped file. The game maps its font for the moment one frame
// reads it, so only a cut within that moment meets this.
bool map_regular_file(const std::string& path, FileMapping& mapping, std::string& reason);

// Releases what map_regular_file mapped; a mapping of no bytes needs no release.
void unmap_file(const FileMapping& mapping);

// The full path of the running program's executable file. Throws when the system cannot say.
std::filesystem::path running_executable();

// `path` (UTF-8) as the platform writes paths, for a report: on Windows with backslashes
// throughout, where resource_path keeps the forward slashes of the relative part it was given;
// unchanged elsewhere.
std::string path_in_report(const std::string& path);

// Shows the one-line report of a fatal failure where a player sees it without a console: in a
// message box on Windows, where a game started from the desktop has none, and on the other
// desktops unless standard error is a terminal, waiting for the player to close the box; in
// place of the board in a browser page. The box leads with a sentence for the failure's `kind`
// (report_box_text, game/failure.hpp) and carries the game's window class and process ID
// where the platform lets it.
void show_fatal_report(const std::string& report, FailureKind kind);

// In a browser tab, the 800 x 600 frame the game draws in instead of its window's surface, laid
// out as the canvas holds its pixels (bytes red, green, blue, alpha) and drawn opaque; nullptr on
// the desktop. Made on first use; throws SdlError if it cannot be made.
SDL_Surface* page_frame();

// Puts page_frame() on the page's canvas and waits until the browser has painted it: a browser
// shows a frame only once the page has handed control back. (A desktop window shows each frame
// as it is presented, and this does nothing.)
void show_page_frame();

// Blends `image` onto `screen` with its top-left corner at `corner`: SDL_BlitSurface on the
// desktop; in the browser blend_image_as_on_x86_64 (game/blend.hpp), so that the page draws the
// line as the desktop game does. Returns 0 or, on failure, a negative number with SDL's reason
// set.
int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner);
