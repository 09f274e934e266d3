// Running the measured programs through the shared harness, with their time-outs, and the
// probe's report format for the benchmark suite.
#include "launch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <list>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "tests/harness/process.hpp"

namespace {

using child_process::read_whole_file;

// Puts a comma before each number but the first, so {1, 200, 2200} becomes "1,200,2200", the form
// the probe's read_frames splits again. No marks give an empty string.
std::string joined(const std::vector<long>& numbers) {
    std::string text;
    for (long n : numbers) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(n);
    }
    return text;
}

// Reads the report word by word: a key, then that key's values. Any other key throws, and that
// includes the "held" lines the probe adds when DOVRANE_PROBE_HELD is "1". spawned_ns stays 0
// here, as the report doesn't hold it; run_probed_together fills it in.
ProbedRun parse_report(const std::string& path) {
    ProbedRun run;
    std::istringstream report(read_whole_file(path));
    std::string key;
    while (report >> key) {
        if (key == "driver") {
            report >> run.driver;
        } else if (key == "framebuffer") {
            report >> run.framebuffer;
        } else if (key == "sample") {
            ProbeSample s;
            // This order must match the "sample" line printed by write_report in the probe.
            report >> s.frames >> s.monotonic_ns >> s.cpu_ns >> s.rss_kib >> s.peak_rss_kib >> s.threads;
            run.samples.push_back(s);
        } else {
            throw std::runtime_error("unexpected entry in the probe's report " + path + ": " + key);
        }
    }
    if (run.samples.empty()) {
        throw std::runtime_error("the probe wrote no samples to " + path);
    }
    return run;
}

}  // namespace

// Matches the frame count exactly, so only frames the probe was told to sample can be asked for,
// plus frame 1, which it always adds. The reference points into samples and lasts only as long as
// they do.
const ProbeSample& ProbedRun::at(long frames) const {
    for (const ProbeSample& s : samples) {
        if (s.frames == frames) {
            return s;
        }
    }
    throw std::runtime_error("no sample at frame " + std::to_string(frames));
}

double ProbedRun::startup_ms() const { return static_cast<double>(at(1).monotonic_ns - spawned_ns) / 1e6; }

// Subtracting two samples cancels the CPU time spent up to from_frame, start-up included. With 90
// ms at frame 200 and 490 ms at frame 2200, the result is 400 / 2000 = 0.2 ms. The two frames must
// differ, or the division is by zero.
double ProbedRun::cpu_ms_per_turn(long from_frame, long to_frame) const {
    return static_cast<double>(at(to_frame).cpu_ns - at(from_frame).cpu_ns) / 1e6 /
           static_cast<double>(to_frame - from_frame);
}

Launcher::Launcher(std::string probe_library, std::string scratch_dir)
    : probe_library_(std::move(probe_library)), scratch_dir_(std::move(scratch_dir)) {}

std::string Launcher::next_stem() { return scratch_dir_ + "/run-" + std::to_string(++runs_); }

ProbedRun Launcher::run_probed(const Launch& launch, const ProbeSettings& settings) {
    return run_probed_together({{launch, settings}}).front();
}

std::vector<ProbedRun> Launcher::run_probed_together(const std::vector<std::pair<Launch, ProbeSettings>>& launches) {
    std::vector<Launch> probed;
    std::vector<std::string> reports;
    for (const auto& [launch, settings] : launches) {
        const std::string report = next_stem() + ".probe";
        // Numbering restarts with each Launcher, so a report of the same name may remain from
        // earlier; removing it keeps old samples from being read as this run's.
        std::remove(report.c_str());
        Launch with_probe = launch;
        with_probe.environment["LD_PRELOAD"] = harness::preloadable(probe_library_);
        with_probe.environment["DOVRANE_PROBE_REPORT"] = report;
        with_probe.environment["DOVRANE_PROBE_MARKS"] = joined(settings.marks);
        with_probe.environment["DOVRANE_PROBE_SKIP_WAIT"] = settings.skip_wait ? "1" : "0";
        with_probe.environment["DOVRANE_PROBE_SKIP_PAUSE"] = settings.skip_pause ? "1" : "0";
        probed.push_back(with_probe);
        reports.push_back(report);
    }
    std::vector<std::int64_t> spawned;
    // The probe writes its report just before it ends the process, so reports are read only after
    // every child has finished. Start times come back in launch order, which lets index i pair
    // them with the reports.
    run_children(probed, &spawned);
    std::vector<ProbedRun> runs;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        runs.push_back(parse_report(reports[i]));
        runs.back().spawned_ns = spawned[i];
    }
    return runs;
}

std::vector<std::string> Launcher::run_together(const std::vector<Launch>& launches) {
    return run_children(launches, nullptr);
}

std::vector<std::string> Launcher::run_children(const std::vector<Launch>& launches,
                                                std::vector<std::int64_t>* spawned) {
    // Processes that are neither copied nor moved; whatever is still running when one fails is
    // killed as its Process goes.
    std::list<harness::Process> children;
    for (const Launch& launch : launches) {
        children.emplace_back(harness::LaunchOptions{launch.program, launch.arguments, {}, launch.environment});
    }
    std::vector<std::string> outputs;
    auto launch = launches.begin();
    for (harness::Process& child : children) {
        // The time-out counts from the child's own start, not from this wait: with 120 seconds
        // allowed and 100 spent on earlier children, 20 remain. Rounding up keeps a last fraction
        // of a millisecond from becoming zero, and a deadline already past gives zero, not a
        // negative wait.
        const auto deadline = child.started_at() + std::chrono::seconds(launch->timeout_seconds);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const harness::ExitStatus status = child.wait(std::max(left, std::chrono::milliseconds(0)));
        if (!status.success()) {
            throw std::runtime_error(launch->program + " failed (" + status.describe() +
                                     "): " + child.standard_error());
        }
        outputs.push_back(child.standard_output());
        if (spawned != nullptr) {
            spawned->push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(child.started_at().time_since_epoch()).count());
        }
        ++launch;
    }
    return outputs;
}
