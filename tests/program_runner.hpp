// Runs the real binaries, and the scripts around them, and parses what they print.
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

// The directory that holds every temporary file and directory of this test process, made on
// first use: a new directory in $TMPDIR, or, where TMPDIR is unset or empty, in the build tree's
// tests/tmp (made if missing), so that the suite's files go where they are removed with the build
// tree. The process removes it, with all it holds, when it exits; and however the process ends,
// killed by any signal, a watcher process that outlives it by a moment removes it too and kills
// the process group of any command still running. Throws std::runtime_error if it cannot be made.
const std::string& temp_directory();

// An empty file in temp_directory(), removed when it goes out of scope.
class temp_file {
public:
    temp_file();
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
    temp_file(temp_file&&) = delete;
    temp_file& operator=(temp_file&&) = delete;
    ~temp_file();
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A directory in temp_directory(), removed with all it holds when it goes out of scope.
class temp_dir {
public:
    temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    temp_dir(temp_dir&&) = delete;
    temp_dir& operator=(temp_dir&&) = delete;
    ~temp_dir();
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The whole content of a file.
std::string read_file(const std::string& path);

// A healthy run takes a fraction of a second; one that has not ended after this long never will.
inline constexpr int run_time_limit_seconds = 10;

// The empty initializers are for g++ 12, which otherwise warns (-Wmissing-field-initializers) of
// each member that a designated initializer leaves out.
// NOLINTBEGIN(readability-redundant-member-init)
struct run_options {
    std::map<std::string, std::string> env{}; // added to this process's environment
    // Where standard output goes; it is then not captured.
    std::optional<std::string> stdout_path{};
    // Files the command writes may not grow beyond this many bytes: such a write fails with
    // EFBIG (SIGXFSZ is ignored).
    std::optional<long> file_size_limit{};
    int time_limit_seconds = run_time_limit_seconds;
};
// NOLINTEND(readability-redundant-member-init)

// Runs a command, argv[0] looked up in PATH unless it holds a slash, with standard input from
// /dev/null, every signal at its default action and none blocked, in a process group of its own,
// and, unless options.env sets TMPDIR, with TMPDIR a directory of its own in temp_directory(),
// removed with all it holds once the command has ended. Once the command has ended, or once the
// time limit has passed, the whole group is killed, so that nothing it started outlives it; the
// same happens if the wait fails, and if this process ends meanwhile, however it ends (see
// temp_directory()). The command is also killed when the thread that called run_command ends.
// Throws std::runtime_error if the command cannot be started or waited for.
program_run run_command(std::vector<std::string> argv, const run_options& options = {});

// The same for the program, with the given arguments.
program_run run_program(const std::vector<std::string>& args = {}, const run_options& options = {});

// Environment that preloads the fault-injecting library, making the program's n-th call of
// `call` (glp_simplex or glp_intopt) misbehave as `mode` says (see fault_shim.c). LD_PRELOAD
// names the library by its file name alone, found through LD_LIBRARY_PATH (the library's
// directory ahead of any already there), since LD_PRELOAD cannot carry a path with a space.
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
