// What the test process holds of the system right now: its open file descriptors, and the bytes
// its heap has handed out and not had back (AddressSanitizer's own count when it keeps the heap).
// A long game must hold as much at its end as a little way in.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; g++ ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace reliability {

// Counting them takes one of its own, the same every time.
inline long open_descriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

inline std::size_t heap_bytes_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;  // small blocks in use, and blocks mapped on their own
#endif
}

}  // namespace reliability
