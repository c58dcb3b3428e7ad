// Runs the real perfect_rolls binary, and the scripts around it, and parses what it prints.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct program_run {
    int exit_status = -1; // the exit code, or -1 if the program did not exit normally
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Creates an empty temporary file and returns its path.
std::string temp_path();

// The whole content of a file.
std::string read_file(const std::string& path);

// A healthy run takes a fraction of a second; one that has not ended after this long never will.
inline constexpr int run_time_limit_seconds = 10;

// Runs the program with the given arguments and extra environment variables, and kills it if it
// has not ended within run_time_limit_seconds. Its standard output goes to stdout_path if one is
// given, and is then not captured. With file_size_limit, the program may not write files beyond
// that many bytes: such a write fails with EFBIG (SIGXFSZ is ignored).
program_run run_program(const std::vector<std::string>& args = {},
                        const std::map<std::string, std::string>& env = {},
                        const std::optional<std::string>& stdout_path = std::nullopt,
                        std::optional<long> file_size_limit = std::nullopt);

// The same for any command: argv[0] is looked up in PATH unless it holds a slash.
program_run run_command(std::vector<std::string> argv,
                        const std::map<std::string, std::string>& env = {},
                        const std::optional<std::string>& stdout_path = std::nullopt,
                        std::optional<long> file_size_limit = std::nullopt);

// Environment that preloads the fault-injecting library, making the program's n-th call of
// `call` (glp_simplex or glp_intopt) misbehave as `mode` says (see fault_shim.c).
std::map<std::string, std::string> fault_env(const std::string& call, int n,
                                             const std::string& mode);

// What the program itself printed, with the library's messages set apart.
struct pass_report {
    std::string k_line;
    std::string z_line; // empty if the pass stopped before it
    std::string a_line; // empty if the pass stopped before it
    std::string z_text; // z as printed
    double z = 0.0;
    std::array<double, 4> y{};
    std::array<int, 4> pattern{};
    bool library_lines_before_z = false; // the master's simplex messages
    bool library_lines_before_a = false; // the pricing problem's messages
};
struct run_report {
    std::vector<pass_report> passes;
    std::string final_line; // empty if none was printed
    double final_z = 0.0;
    std::vector<std::string> stray_lines; // program lines out of their order
};

run_report parse_report(const std::string& out);
