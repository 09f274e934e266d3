// The game's calls into Windows, built with MinGW-w64: its files, mapped, through the
// wide-character API, a message box for the fatal report, and the desktop's drawing steps.
#include "game/system.hpp"

#include <SDL.h>

#include <stdexcept>

#include "game/failure.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif  // !NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fs = std::filesystem;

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

bool map_regular_file(const std::string& path, FileMapping& mapping, std::string& reason) {
    // The path is UTF-8; a path made from a plain std::string would read it in the narrow code
    // page and garble every letter outside ASCII.
    const fs::path native(std::u8string(path.begin(), path.end()));
    // Shared for writing and deleting too, so that the file can be replaced while it is open,
    // as it can on POSIX systems.
    HANDLE file = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = system_message(GetLastError());
        return false;
    }
    // Directories do not open without backup semantics; pipes, consoles and devices do, and
    // are not disk files.
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        reason = "not a regular file";
        return false;
    }
    if (!GetFileSizeEx(file, &size)) {
        reason = system_message(GetLastError());
        CloseHandle(file);
        return false;
    }
    mapping = FileMapping{};
    // A mapping of an empty file cannot be made: an empty file is no bytes.
    if (size.QuadPart > 0) {
        HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        const void* bytes = section != nullptr ? MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0) : nullptr;
        const DWORD error = GetLastError();
        if (section != nullptr) {
            CloseHandle(section);  // the view holds the section, and the file, open without these
        }
        if (bytes == nullptr) {
            reason = system_message(error);
            CloseHandle(file);
            return false;
        }
        mapping = FileMapping{static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(size.QuadPart)};
    }
    CloseHandle(file);
    return true;
}

void unmap_file(const FileMapping& mapping) {
    if (mapping.bytes != nullptr) {
        UnmapViewOfFile(mapping.bytes);
    }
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

void show_fatal_report(const std::string& report, FailureKind kind) {
    // Works without SDL started; if even the box cannot be shown there is nothing left to try.
    // Windows' own box wraps its text and belongs to the game's process by itself.
    const std::string text = report_box_text(kind, report, 0);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Dovrane", text.c_str(), nullptr);
}

// The game draws in its window's surface, which shows each frame as it is presented, and SDL's
// own blitter draws the status line in it.
SDL_Surface* page_frame() { return nullptr; }

void show_page_frame() {}

int blend_image(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    return SDL_BlitSurface(image, nullptr, screen, corner);
}
