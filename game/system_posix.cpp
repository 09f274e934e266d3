// The game's file calls on a POSIX system: the Linux desktop, and the browser's file system,
// which emscripten gives the same calls.
#include "game/system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

std::FILE* open_regular_file(const std::string& path, std::string& reason) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat info{};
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
