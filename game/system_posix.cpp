// The game's file calls on a POSIX system: the Linux desktop, and the browser's in-memory file
// system, which emscripten gives the same calls (its mmap copies the file's bytes into memory).
#include "game/system.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

bool map_regular_file(const std::string& path, FileMapping& mapping, std::string& reason) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info{};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        reason = "not a regular file";
        return false;
    }
    mapping = FileMapping{};
    // mmap takes no empty range: an empty file is no bytes.
    if (info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (bytes == MAP_FAILED) {
            reason = std::strerror(errno);
            ::close(descriptor);
            return false;
        }
        mapping = FileMapping{static_cast<const unsigned char*>(bytes), size};
    }
    ::close(descriptor);  // the mapping holds the file's bytes without it
    return true;
}

void unmap_file(const FileMapping& mapping) {
    if (mapping.bytes != nullptr) {
        ::munmap(const_cast<unsigned char*>(mapping.bytes), mapping.size);
    }
}

// The kernel names a running executable by its real path.
fs::path running_executable() { return fs::read_symlink("/proc/self/exe"); }
