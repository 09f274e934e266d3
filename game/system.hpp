// What the game asks of the operating system, behind plain functions: paths as UTF-8, opening a
// data file as a regular file, the path of the running program, and showing a fatal report to a
// player who has no console. The one place with code for POSIX, Windows and the browser apart.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// `path` as UTF-8 text, the form SDL and the failure reports take.
std::string utf8_string(const std::filesystem::path& path);

// Opens the file at `path` (UTF-8) for reading in binary mode, if it is a regular file, without
// ever blocking on it: a named pipe or a device in its place is refused at once. Returns the
// open stream; on failure nullptr, with `reason` set to why, in words.
std::FILE* open_regular_file(const std::string& path, std::string& reason);

// The full path of the running program's executable file. Throws when the system cannot say.
std::filesystem::path running_executable();

// Shows the one-line report of a fatal failure where a player sees it without a console: in a
// message box on Windows, where a game started from the desktop has none, and on the other
// desktops unless standard error is a terminal, waiting for the player to close the box; in
// place of the board in a browser page.
void show_fatal_report(const std::string& report);
