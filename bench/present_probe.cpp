// Preloaded into the real game or the floor by the benchmark suite: notes what the process has
// used by chosen presented frames, and can take the waits out so turns run back to back. The
// tests preload it too, to run long games and to hold the game between two frames.
//
// Settings, from the environment:
//   DOVRANE_PROBE_REPORT      file to write the samples to
//   DOVRANE_PROBE_MARKS       frame counts to sample at, e.g. "1,200,2200"; the process ends
//                             right after the last one (the first frame is always sampled)
//   DOVRANE_PROBE_SKIP_WAIT   "1": SDL_Delay called by the program returns at once
//   DOVRANE_PROBE_SKIP_PAUSE  "1": the main thread's sleeps of a second or more (the crash
//                             pause) return at once; SDL_Delay's shorter sleeps are kept
//   DOVRANE_PROBE_HELD        "1": the report also gives what the process holds at each
//                             sample, its open file descriptors and the bytes its heap has
//                             handed out and not had back, as "held FRAMES DESCRIPTORS BYTES"
//   DOVRANE_PROBE_STOP_AT     frame counts, e.g. "5,6": the probe holds the game right after
//   DOVRANE_PROBE_STOP_DIR    presenting each of them, between two frames: it makes the file
//                             DIR/stopped-N and goes on once DIR/go-N is there (after a minute
//                             without it the process ends with status 3)
#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Sample {
    long frames = 0;
    std::int64_t monotonic_ns = 0;
    std::int64_t cpu_ns = 0;  // all threads of the process
    long rss_kib = 0;
    long peak_rss_kib = 0;
    long threads = 0;
    long descriptors = 0;
    std::size_t heap_bytes = 0;
};

// CLOCK_MONOTONIC, the clock the suite stamps a program's start with.
std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of all the process's threads; glibc keeps it to the microsecond.
std::int64_t process_cpu_ns() { return static_cast<std::int64_t>(std::clock()) * (1'000'000'000 / CLOCKS_PER_SEC); }

long status_field(const char* status, const char* name) {
    const char* found = std::strstr(status, name);
    return found == nullptr ? -1 : std::strtol(found + std::strlen(name), nullptr, 10);
}

// Open file descriptors, not counting the one that lists them.
long open_descriptors() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        return -1;
    }
    long count = 0;
    while (const dirent* entry = readdir(listing)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(listing);
    return count - 1;
}

// AddressSanitizer's count when its allocator keeps the heap, else the C library's.
std::size_t heap_bytes_in_use() {
    using Count = std::size_t (*)();
    static const auto sanitizer_count =
        reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "__sanitizer_get_current_allocated_bytes"));
    if (sanitizer_count != nullptr) {
        return sanitizer_count();
    }
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

Sample take_sample(long frames) {
    Sample sample;
    sample.frames = frames;
    sample.monotonic_ns = monotonic_ns();
    sample.cpu_ns = process_cpu_ns();
    char status[4096] = {};
    const int fd = open("/proc/self/status", O_RDONLY);
    if (fd >= 0) {
        const ssize_t got = read(fd, status, sizeof status - 1);
        status[got > 0 ? got : 0] = '\0';
        close(fd);
    }
    sample.rss_kib = status_field(status, "\nVmRSS:");
    sample.peak_rss_kib = status_field(status, "\nVmHWM:");
    sample.threads = status_field(status, "\nThreads:");
    sample.descriptors = open_descriptors();
    sample.heap_bytes = heap_bytes_in_use();
    return sample;
}

bool setting_on(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The frame counts listed in the setting `name` added to `marks`, in order, each once.
std::vector<long> read_frames(const char* name, std::vector<long> marks) {
    if (const char* listed = std::getenv(name)) {
        for (const char* at = listed; *at != '\0';) {
            char* end = nullptr;
            const long mark = std::strtol(at, &end, 10);
            if (end == at) {
                break;
            }
            marks.push_back(mark);
            at = *end == ',' ? end + 1 : end;
        }
    }
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    return marks;
}

std::string framebuffer_kind(SDL_Window* window) {
    // SDL draws the window surface through a renderer of its own when it backs it with a
    // texture; the native framebuffer has none.
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) {
        return "native";
    }
    return info.name;
}

void write_report(const std::string& framebuffer, const std::vector<Sample>& samples) {
    const char* path = std::getenv("DOVRANE_PROBE_REPORT");
    if (path == nullptr) {
        return;
    }
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    std::fprintf(out, "driver %s\nframebuffer %s\n", driver != nullptr ? driver : "none", framebuffer.c_str());
    for (const Sample& s : samples) {
        std::fprintf(out, "sample %ld %lld %lld %ld %ld %ld\n", s.frames, static_cast<long long>(s.monotonic_ns),
                     static_cast<long long>(s.cpu_ns), s.rss_kib, s.peak_rss_kib, s.threads);
    }
    if (setting_on("DOVRANE_PROBE_HELD")) {
        for (const Sample& s : samples) {
            std::fprintf(out, "held %ld %ld %zu\n", s.frames, s.descriptors, s.heap_bytes);
        }
    }
    std::fclose(out);
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Holds the game after frame `frames` until the one who asked for the stop lets it go on.
void stop_between_frames(long frames) {
    const char* folder = std::getenv("DOVRANE_PROBE_STOP_DIR");
    const std::string stem = std::string(folder != nullptr ? folder : ".") + "/";
    const int made = open((stem + "stopped-" + std::to_string(frames)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0) {
        close(made);
    }
    const std::string go = stem + "go-" + std::to_string(frames);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!file_exists(go)) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "present_probe: held at frame %ld and never let go\n", frames);
            _exit(3);
        }
        const timespec moment{0, 2'000'000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &moment, nullptr);  // not the nanosleep the probe stands in for
    }
}

struct Probe {
    std::vector<long> marks = read_frames("DOVRANE_PROBE_MARKS", {1});
    std::vector<long> stops = read_frames("DOVRANE_PROBE_STOP_AT", {});
    std::size_t next_mark = 0;
    long frames = 0;
    std::string framebuffer;
    std::vector<Sample> samples;
    bool skip_wait = setting_on("DOVRANE_PROBE_SKIP_WAIT");
    bool skip_pause = setting_on("DOVRANE_PROBE_SKIP_PAUSE");

    void presented(SDL_Window* window) {
        ++frames;
        if (std::binary_search(stops.begin(), stops.end(), frames)) {
            stop_between_frames(frames);
        }
        if (next_mark >= marks.size() || frames != marks[next_mark]) {
            return;
        }
        if (frames == 1) {
            framebuffer = framebuffer_kind(window);
        }
        samples.push_back(take_sample(frames));
        if (++next_mark == marks.size()) {
            write_report(framebuffer, samples);
            _exit(0);  // skips the program's own shutdown, which none of the figures include
        }
    }
};

Probe& probe() {
    static Probe instance;
    return instance;
}

bool on_main_thread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

// nanosleep's own argument types, taken from its declaration.
template <typename Function>
struct SleepArguments;
template <typename Result, typename Span, typename Left>
struct SleepArguments<Result(Span, Left)> {
    using span = Span;
    using left = Left;
};
using SleepSpan = SleepArguments<decltype(::nanosleep)>::span;
using SleepSpanLeft = SleepArguments<decltype(::nanosleep)>::left;

template <typename Function>
Function next_definition(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "present_probe: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

}  // namespace

extern "C" {

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto real = next_definition<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int result = real(window);
    if (result == 0) {
        probe().presented(window);
    }
    return result;
}

void SDL_Delay(Uint32 ms) {
    static const auto real = next_definition<void (*)(Uint32)>("SDL_Delay");
    if (!probe().skip_wait) {
        real(ms);
    }
}

int nanosleep(SleepSpan duration, SleepSpanLeft remaining) {
    static const auto real = next_definition<decltype(&::nanosleep)>("nanosleep");
    if (probe().skip_pause && duration != nullptr && duration->tv_sec >= 1 && on_main_thread()) {
        return 0;
    }
    return real(duration, remaining);
}

}  // extern "C"
