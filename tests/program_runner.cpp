#include "program_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

std::string read_file(const std::string& path)
{
    std::ifstream in{path};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

temp_file::temp_file() : path_{std::filesystem::temp_directory_path() / "perfect_rolls_test.XXXXXX"}
{
    const int fd = mkstemp(path_.data());
    if (fd < 0) {
        throw std::runtime_error{"cannot create a temporary file " + path_ + ": " +
                                 std::strerror(errno)};
    }
    close(fd);
}

temp_file::~temp_file()
{
    std::remove(path_.c_str());
}

temp_dir::temp_dir() : path_{std::filesystem::temp_directory_path() / "perfect_rolls_test.XXXXXX"}
{
    if (mkdtemp(path_.data()) == nullptr) {
        throw std::runtime_error{"cannot create a temporary directory " + path_ + ": " +
                                 std::strerror(errno)};
    }
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// Limits the size of the files that processes started meanwhile may write, and has them ignore
// SIGXFSZ, so that a write beyond the limit fails with EFBIG instead of killing the writer. Both
// are inherited by a child and restored in this process at the end of the scope.
class file_size_limit_scope {
public:
    explicit file_size_limit_scope(std::optional<long> limit) : active_{limit.has_value()}
    {
        if (!active_) {
            return;
        }
        getrlimit(RLIMIT_FSIZE, &saved_limit_);
        rlimit limited = saved_limit_;
        limited.rlim_cur = static_cast<rlim_t>(*limit);
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            throw std::runtime_error{"setrlimit failed"};
        }
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    file_size_limit_scope(const file_size_limit_scope&) = delete;
    file_size_limit_scope& operator=(const file_size_limit_scope&) = delete;
    file_size_limit_scope(file_size_limit_scope&&) = delete;
    file_size_limit_scope& operator=(file_size_limit_scope&&) = delete;
    ~file_size_limit_scope()
    {
        if (active_) {
            std::signal(SIGXFSZ, saved_handler_);
            setrlimit(RLIMIT_FSIZE, &saved_limit_);
        }
    }

private:
    bool active_;
    rlimit saved_limit_{};
    void (*saved_handler_)(int) = SIG_DFL;
};

// Puts SIGCHLD at its default action for the scope. Ignored, as a parent may have left it for
// this process, it would have the kernel reap the child before waitpid could see its status.
class default_sigchld_scope {
public:
    default_sigchld_scope() : saved_{std::signal(SIGCHLD, SIG_DFL)} {}
    default_sigchld_scope(const default_sigchld_scope&) = delete;
    default_sigchld_scope& operator=(const default_sigchld_scope&) = delete;
    default_sigchld_scope(default_sigchld_scope&&) = delete;
    default_sigchld_scope& operator=(default_sigchld_scope&&) = delete;
    ~default_sigchld_scope() { std::signal(SIGCHLD, saved_); }

private:
    void (*saved_)(int);
};

// Waits until the child, the leader of its own process group, has ended or the time limit has
// passed, kills what is left of the group, and returns the child's wait status. The child is
// only reaped after the kill, so that its process group id cannot have been reused meanwhile.
int wait_and_end_group(pid_t pid, int time_limit_seconds, bool& timed_out)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds{time_limit_seconds};
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error{std::string{"waitid failed: "} + std::strerror(errno)};
        }
        if (info.si_pid == pid) {
            break;
        }
        if (clock::now() >= deadline) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    kill(-pid, SIGKILL);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error{std::string{"waitpid failed: "} + std::strerror(errno)};
        }
    }
    return wstatus;
}

// Owns a set of spawn attributes.
class spawn_attributes {
public:
    spawn_attributes() { posix_spawnattr_init(&attr_); }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
    spawn_attributes(spawn_attributes&&) = delete;
    spawn_attributes& operator=(spawn_attributes&&) = delete;
    ~spawn_attributes() { posix_spawnattr_destroy(&attr_); }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_{};
};

// Owns a list of spawn file actions.
class spawn_file_actions {
public:
    spawn_file_actions() { posix_spawn_file_actions_init(&actions_); }
    spawn_file_actions(const spawn_file_actions&) = delete;
    spawn_file_actions& operator=(const spawn_file_actions&) = delete;
    spawn_file_actions(spawn_file_actions&&) = delete;
    spawn_file_actions& operator=(spawn_file_actions&&) = delete;
    ~spawn_file_actions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

std::vector<std::string> environment_with(const std::map<std::string, std::string>& env)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv{*e};
        const auto eq = kv.find('=');
        vars[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
    }
    for (const auto& [key, value] : env) {
        vars[key] = value;
    }
    if (vars.contains("LD_PRELOAD")) {
        // A sanitized build insists on its runtime coming first; the preloaded library only
        // replaces solver entry points and needs no instrumentation.
        auto& asan = vars["ASAN_OPTIONS"];
        asan += (asan.empty() ? "" : ":") + std::string{"verify_asan_link_order=0"};
    }
    std::vector<std::string> envp;
    envp.reserve(vars.size());
    for (const auto& [key, value] : vars) {
        envp.push_back(key);
        envp.back().append("=").append(value);
    }
    return envp;
}

std::vector<char*> null_terminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

program_run run_program(const std::vector<std::string>& args, const run_options& options)
{
    std::vector<std::string> command{PERFECT_ROLLS_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return run_command(std::move(command), options);
}

program_run run_command(std::vector<std::string> argv_s, const run_options& options)
{
    std::vector<std::string> envp_s = environment_with(options.env);
    const std::vector<char*> argv = null_terminated(argv_s);
    const std::vector<char*> envp = null_terminated(envp_s);

    std::optional<temp_file> captured_out;
    if (!options.stdout_path) {
        captured_out.emplace();
    }
    const std::string& out_path = options.stdout_path ? *options.stdout_path : captured_out->path();
    const temp_file err;

    spawn_file_actions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(actions.get(), 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);

    // Every signal at its default action in the child, whatever this process inherited; but
    // SIGXFSZ stays ignored under a file size limit (file_size_limit_scope).
    spawn_attributes attr;
    sigset_t defaults;
    sigfillset(&defaults);
    if (options.file_size_limit) {
        sigdelset(&defaults, SIGXFSZ);
    }
    posix_spawnattr_setsigdefault(attr.get(), &defaults);
    posix_spawnattr_setpgroup(attr.get(), 0);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const default_sigchld_scope sigchld;
    pid_t pid = 0;
    int rc = 0;
    {
        const file_size_limit_scope limit{options.file_size_limit};
        rc = posix_spawnp(&pid, argv[0], actions.get(), attr.get(), argv.data(), envp.data());
    }
    if (rc != 0) {
        throw std::runtime_error{"cannot start " + argv_s[0] + ": " + std::strerror(rc)};
    }
    program_run run;
    const int wstatus = wait_and_end_group(pid, options.time_limit_seconds, run.timed_out);
    run.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.err = read_file(err.path());
    if (run.timed_out) {
        // What an endless run wrote is long and says nothing more.
        run.err += "(killed after " + std::to_string(options.time_limit_seconds) + " seconds)\n";
    } else if (captured_out) {
        run.out = read_file(captured_out->path());
    }
    return run;
}

std::map<std::string, std::string> fault_env(const std::string& call, int n,
                                             const std::string& mode)
{
    return {{"LD_PRELOAD", FAULT_SHIM},
            {"FAULT_CALL", call},
            {"FAULT_AT", std::to_string(n)},
            {"FAULT_MODE", mode}};
}

run_report parse_report(const std::string& out)
{
    static const std::regex k_re{R"(k=(\d+))"};
    static const std::regex z_re{R"(z = (\S+); y1 = (\S+); y2 = (\S+); y3 = (\S+); y4 = (\S+))"};
    static const std::regex a_re{R"(a1 = (-?\d+); a2 = (-?\d+); a3 = (-?\d+); a4 = (-?\d+))"};
    static const std::regex x_re{R"(z = (\S+); x1 = \S+; x2 = \S+; x3 = \S+; x4 = \S+)"};

    run_report report;
    // What the next program line must be: 'k' opens a pass (or the final line may come), 'z'
    // and 'a' continue it.
    char expect = 'k';
    bool library_since_last = false;
    std::istringstream in{out};
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, m, k_re) && expect == 'k' && report.final_line.empty()) {
            report.passes.emplace_back().k_line = line;
            expect = 'z';
        } else if (std::regex_match(line, m, z_re) && expect == 'z') {
            auto& pass = report.passes.back();
            pass.z_line = line;
            pass.z_text = m[1];
            pass.z = std::stod(pass.z_text);
            for (std::size_t i = 0; i < 4; ++i) {
                pass.y[i] = std::stod(m[i + 2]);
            }
            pass.library_lines_before_z = library_since_last;
            expect = 'a';
        } else if (std::regex_match(line, m, a_re) && expect == 'a') {
            auto& pass = report.passes.back();
            pass.a_line = line;
            for (std::size_t i = 0; i < 4; ++i) {
                pass.pattern[i] = std::stoi(m[i + 1]);
            }
            pass.library_lines_before_a = library_since_last;
            expect = 'k';
        } else if (std::regex_match(line, m, x_re) && expect == 'k' && report.final_line.empty()) {
            report.final_line = line;
            report.final_z = std::stod(m[1]);
        } else if (std::regex_match(line, k_re) || std::regex_match(line, z_re) ||
                   std::regex_match(line, a_re) || std::regex_match(line, x_re)) {
            report.stray_lines.push_back(line);
        } else {
            library_since_last = true;
            continue;
        }
        library_since_last = false;
    }
    return report;
}
