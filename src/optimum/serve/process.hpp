// A solve child started and watched to its end: fork and exec of the program's own binary with
// its limits, the order written to its standard input, its progress, outputs and error read
// back, and a deadline past which it is killed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace optimum::serve {

struct child_run {
    std::string program;           // the binary to execute, /proc/self/exe
    std::vector<std::string> args; // after the program's name
    std::string input;             // its standard input, whole
    double deadline_seconds = 0.0; // killed (SIGKILL) once it has run this long
    long long memory_bytes = 0;    // RLIMIT_AS; 0 for none
    long long cpu_seconds = 0;     // RLIMIT_CPU; 0 for none
};

// Bytes kept of a child's standard output (its outputs) and standard error; past them the child
// is killed and fails.
inline constexpr std::size_t max_child_output = 256ULL * 1024 * 1024;
inline constexpr std::size_t max_child_error = 64ULL * 1024;
inline constexpr std::size_t max_progress_line = 4096;

struct child_ending {
    std::string start_error;      // non-empty when the child could not be started
    int exit_status = -1;         // when it exited
    int signal = 0;               // when a signal ended it
    bool past_deadline = false;   // killed at its deadline
    bool output_too_long = false; // killed for writing more than max_child_output
    std::string output;           // its standard output
    std::string error;            // its standard error
};

// Runs the child to its end. `started` is called with its pid once it runs, and with 0 once its
// pid may no longer be signalled (it is about to be reaped); `progress` with each line it writes
// on its progress descriptor (without the line end).
child_ending run_child_process(const child_run& run, const std::function<void(pid_t)>& started,
                               const std::function<void(std::string_view)>& progress);

} // namespace optimum::serve
