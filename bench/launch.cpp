// Process start-up, time-outs and the probe's report format for the benchmark suite.
#include "launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

using child_process::exec_pointers;
using child_process::read_whole_file;

// The same clock as the probe's CLOCK_MONOTONIC readings.
std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Child {
    pid_t pid = -1;
    std::int64_t spawned_ns = 0;
    std::string output_path;
    std::string errors_path;
};

Child spawn(const Launch& launch, const std::string& output_path, const std::string& errors_path) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> arguments{launch.program};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = child_process::environment_with(launch.environment);
    std::vector<char*> argv = exec_pointers(arguments);
    std::vector<char*> envp = exec_pointers(environment);

    Child child{-1, 0, output_path, errors_path};
    child.spawned_ns = monotonic_ns();
    const int failed = posix_spawn(&child.pid, launch.program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + launch.program + ": " + std::strerror(failed));
    }
    return child;
}

// Waits for the child, killing it once `timeout_seconds` have passed; throws unless it exited
// with status 0.
void finish(const Child& child, const Launch& launch) {
    const std::int64_t deadline = child.spawned_ns + static_cast<std::int64_t>(launch.timeout_seconds) * 1'000'000'000;
    // The process's descriptor turns readable when it ends: a sleep, not a polling loop.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
    if (ended < 0) {
        throw std::runtime_error(std::string("cannot watch a child process: ") + std::strerror(errno));
    }
    pollfd watch{ended, POLLIN, 0};
    const std::int64_t left_ms = std::max<std::int64_t>(0, (deadline - monotonic_ns()) / 1'000'000);
    const bool in_time = poll(&watch, 1, static_cast<int>(left_ms)) > 0;
    close(ended);
    int status = 0;
    if (!in_time) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
        throw std::runtime_error(launch.program + " did not finish within " + std::to_string(launch.timeout_seconds) +
                                 " s");
    }
    waitpid(child.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                  : "signal " + std::to_string(WTERMSIG(status));
        throw std::runtime_error(launch.program + " failed (" + how + "): " + read_whole_file(child.errors_path));
    }
}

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

const ProbeSample& ProbedRun::at(long frames) const {
    for (const ProbeSample& s : samples) {
        if (s.frames == frames) {
            return s;
        }
    }
    throw std::runtime_error("no sample at frame " + std::to_string(frames));
}

double ProbedRun::startup_ms() const { return static_cast<double>(at(1).monotonic_ns - spawned_ns) / 1e6; }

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
        std::remove(report.c_str());
        Launch with_probe = launch;
        with_probe.environment["LD_PRELOAD"] = probe_library_;
        with_probe.environment["DOVRANE_PROBE_REPORT"] = report;
        with_probe.environment["DOVRANE_PROBE_MARKS"] = joined(settings.marks);
        with_probe.environment["DOVRANE_PROBE_SKIP_WAIT"] = settings.skip_wait ? "1" : "0";
        with_probe.environment["DOVRANE_PROBE_SKIP_PAUSE"] = settings.skip_pause ? "1" : "0";
        probed.push_back(with_probe);
        reports.push_back(report);
    }
    std::vector<std::int64_t> spawned;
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

std::vector<std::string> Launcher::run_children(const std::vector<Launch>& launches, std::vector<std::int64_t>* spawned) {
    std::vector<Child> children;
    for (const Launch& launch : launches) {
        const std::string stem = next_stem();
        children.push_back(spawn(launch, stem + ".out", stem + ".err"));
    }
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < children.size(); ++i) {
        try {
            finish(children[i], launches[i]);
        } catch (...) {
            for (std::size_t rest = i + 1; rest < children.size(); ++rest) {
                kill(children[rest].pid, SIGKILL);
                waitpid(children[rest].pid, nullptr, 0);
            }
            throw;
        }
        outputs.push_back(read_whole_file(children[i].output_path));
        if (spawned != nullptr) {
            spawned->push_back(children[i].spawned_ns);
        }
    }
    return outputs;
}
