// perfect_rolls_optimum --serve: the HTTP API and the page (docs/serve.md). Each solve runs in a
// child process of its own (jobs.hpp), started from the program's own binary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace optimum::serve {

struct serve_options {
    std::string host = "127.0.0.1";
    int port = 8080;
    double time_limit_seconds = 60.0; // the most a request may ask for, and its default
    int max_solves = 0;               // at once; 0 for one per processor
    int max_queued = 64;              // waiting beyond those; more are answered 503
    long long memory_mib = 2048;      // each solve's address space (RLIMIT_AS); 0 for no limit
    std::optional<std::string> allow_origin; // the one other origin that may call the API
    std::string program = "/proc/self/exe";  // the binary that the solves run
};

// "[HOST:]PORT": HOST an IPv4 address, a bracketed IPv6 one or a name, PORT 0 to 65535 (0: any
// free port). Nothing for any other text.
std::optional<std::pair<std::string, int>> parse_listen_address(std::string_view text);

// Serves until SIGINT or SIGTERM. Prints one line, the address to open, once it listens.
// Returns the exit status: 0 after a clean stop, 1 if it cannot listen.
int serve(const serve_options& options_given);

} // namespace optimum::serve
