// The check of the game's failure report: a failure status of its own (not a signal, not a
// hang) and one line on standard error, "dovrane: " and the reason; and the message box in
// which a game with a display shows the same line, waiting for the player to close it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "report_box.hpp"

namespace e2e {

// `must_name`, when given, is a text the report has to contain (a path, say).
inline testing::AssertionResult is_one_line_failure_report(const RunResult& result, const std::string& must_name = "") {
    if (!result.status.exited || result.status.code == 0) {
        return testing::AssertionFailure()
               << "expected a failure status, got " << result.status << "; standard error:\n"
               << result.error;
    }
    const std::vector<std::string> lines = lines_of(result.error);
    if (lines.size() != 1) {
        return testing::AssertionFailure() << "expected one line on standard error, got " << lines.size() << ":\n"
                                           << result.error;
    }
    const std::string& line = lines.front();
    const std::string prefix = "dovrane: ";
    if (!line.starts_with(prefix) || line.size() < prefix.size() + 10) {
        return testing::AssertionFailure() << "not a report: " << line;
    }
    if (!must_name.empty() && line.find(must_name) == std::string::npos) {
        return testing::AssertionFailure() << "the report does not name " << must_name << ": " << line;
    }
    return testing::AssertionSuccess() << line;
}

}  // namespace e2e
