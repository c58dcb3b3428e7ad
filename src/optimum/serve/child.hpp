// The solve of one order in a process of its own, as the server runs it: the same binary,
// re-executed in an internal mode. Its order comes on standard input; its progress goes out on
// progress_fd, one JSON line per report; its outputs go out on standard output, each as a line
// "NAME BYTES" and then that many bytes; a failure is one line on standard error, the line the
// command line prints, and the exit status is the command line's.
#pragma once

#include "run/pipeline.hpp"

#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace optimum::serve {

// The child's descriptor for its progress lines.
inline constexpr int progress_fd = 3;

// What the child writes: the plan's JSON alone, or with its CSV and its three drawings.
enum class child_outputs : std::uint8_t { plan, all };

std::optional<child_outputs> child_outputs_of(std::string_view name);

// Runs the job on the order on standard input (job.order_path is "-") as the server's child.
// `stop` is the flag that SIGINT sets. Returns the exit status: 0 when the plan is written, 3
// when it says the stock cannot cover the order, 2 for a bad order, 1 for any other failure.
int run_child(job j, child_outputs outputs, const volatile std::sig_atomic_t* stop,
              const char* program);

// The outputs framed on a child's standard output, by name; nothing if the framing is broken.
std::optional<std::map<std::string, std::string>> unframe(std::string_view bytes);

} // namespace optimum::serve
