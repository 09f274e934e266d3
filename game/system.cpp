// The game's calls into the operating system: the POSIX forms (the browser's among them), and the
// Windows forms built with MinGW-w64.
#include "game/system.hpp"

#include <SDL.h>

#include <stdexcept>

#include "common/sdl_error.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace fs = std::filesystem;

std::string utf8_string(const fs::path& path) {
    // string() is in the system's narrow encoding, which on Windows need not be UTF-8 (it is the
    // ANSI code page in Microsoft's own library); on POSIX systems both are the path's own bytes.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32

namespace {

// The system's own words for an error code, without the line end it puts after them.
std::string system_message(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    return utf8_string(fs::path(message));
}

}  // namespace

std::FILE* open_regular_file(const std::string& path, std::string& reason) {
    // The path is UTF-8; a path made from a plain std::string would read it in the narrow code
    // page and garble every letter outside ASCII.
    const fs::path native(std::u8string(path.begin(), path.end()));
    // Shared for writing and deleting too, so that the file can be replaced while it is open,
    // as it can on POSIX systems.
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = system_message(GetLastError());
        return nullptr;
    }
    // Directories do not open without backup semantics; pipes, consoles and devices do, and
    // are not disk files.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        reason = "not a regular file";
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        reason = "cannot take the file into the C library";
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) {
        _close(descriptor);  // closes the handle too
        reason = "cannot take the file into the C library";
    }
    return file;
}

fs::path running_executable() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            throw std::runtime_error("cannot find the game's executable: " + system_message(GetLastError()));
        }
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name);
        }
        name.resize(name.size() * 2);  // cut short: try again with more room
    }
}

void show_fatal_report(const std::string& report) {
    // Works without SDL started; if even the box cannot be shown there is nothing left to try.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Dovrane", report.c_str(), nullptr);
}

#else

std::FILE* open_regular_file(const std::string& path, std::string& reason) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        reason = "not a regular file";
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        ::close(descriptor);
    }
    return file;
}

// The kernel names a running executable by its real path.
fs::path running_executable() { return fs::read_symlink("/proc/self/exe"); }

#ifdef __EMSCRIPTEN__

// The page puts the report in place of the board; the console has it from standard error.
EM_JS(void, show_report_in_page, (const char* line), {
    const text = UTF8ToString(line);
    if (typeof Module.showFailureReport == "function") {
        Module.showFailureReport(text);
    }
});

void show_fatal_report(const std::string& report) { show_report_in_page(report.c_str()); }

#else

void show_fatal_report(const std::string& report) {
    // Started from a terminal, the player reads the report where the command was typed, and a box
    // would only hold the terminal until answered. Started from a menu or a file manager, standard
    // error leads to a session log or nowhere, and a window of its own is all the player sees.
    if (::isatty(STDERR_FILENO) == 1) {
        return;
    }
    // As on Windows: works with SDL started or not, and waits for the player to close the box.
    // This box does not wrap its text, and a path can make the report wider than any screen.
    const std::string lines = broken_into_lines(report, 100);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Dovrane", lines.c_str(), nullptr);
}

#endif

#endif
