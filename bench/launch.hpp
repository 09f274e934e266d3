// Starting the measured programs as separate processes (through the harness the tests use too),
// with the present probe preloaded or with their output captured, and reading back what they
// report.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/child_process.hpp"

using child_process::EnvironmentChanges;

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    EnvironmentChanges environment;
    int timeout_seconds = 120;
};

// What the probe saw by one presented frame.
struct ProbeSample {
    long frames = 0;
    std::int64_t monotonic_ns = 0;
    std::int64_t cpu_ns = 0;
    long rss_kib = 0;
    long peak_rss_kib = 0;
    long threads = 0;
};

struct ProbedRun {
    std::int64_t spawned_ns = 0;  // CLOCK_MONOTONIC just before the program was started
    std::string driver;           // SDL's video driver in the program
    std::string framebuffer;      // "native", or the renderer behind the window surface
    std::vector<ProbeSample> samples;

    const ProbeSample& at(long frames) const;
    double startup_ms() const;  // from the start of the process to its first presented frame
    double cpu_ms_per_turn(long from_frame, long to_frame) const;
};

struct ProbeSettings {
    std::vector<long> marks;  // presented-frame counts to sample at; the run ends at the last
    bool skip_wait = false;   // SDL_Delay returns at once
    bool skip_pause = false;  // the crash pause returns at once
};

class Launcher {
public:
    // `probe_library` is preloaded into every probed run; reports go under `scratch_dir`.
    Launcher(std::string probe_library, std::string scratch_dir);

    ProbedRun run_probed(const Launch& launch, const ProbeSettings& settings);

    // Starts every probed launch at once, so that they meet the same load on a shared machine,
    // and waits for all.
    std::vector<ProbedRun> run_probed_together(const std::vector<std::pair<Launch, ProbeSettings>>& launches);

    // Starts every launch at once, waits for all, and returns what each wrote to its output.
    std::vector<std::string> run_together(const std::vector<Launch>& launches);

private:
    std::string next_stem();
    // Starts all, waits for all; returns each one's output and, if asked, when each started.
    std::vector<std::string> run_children(const std::vector<Launch>& launches, std::vector<std::int64_t>* spawned);

    std::string probe_library_;
    std::string scratch_dir_;
    long runs_ = 0;
};
