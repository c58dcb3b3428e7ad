#include "program_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

std::string temp_path()
{
    std::string path = "/tmp/perfect_rolls_test.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        throw std::runtime_error{"mkstemp failed"};
    }
    close(fd);
    return path;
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

// Waits for the child to end, killing it once the time limit has passed.
int wait_or_kill(pid_t pid, bool& timed_out)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds{run_time_limit_seconds};
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (clock::now() >= deadline) {
            timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    return wstatus;
}

} // namespace

program_run run_program(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env,
                        const std::optional<std::string>& stdout_path,
                        std::optional<long> file_size_limit)
{
    std::vector<std::string> command{PERFECT_ROLLS_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return run_command(std::move(command), env, stdout_path, file_size_limit);
}

program_run run_command(std::vector<std::string> argv_s,
                        const std::map<std::string, std::string>& env,
                        const std::optional<std::string>& stdout_path,
                        std::optional<long> file_size_limit)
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
    std::vector<std::string> envp_s;
    envp_s.reserve(vars.size());
    for (const auto& [key, value] : vars) {
        envp_s.push_back(key);
        envp_s.back().append("=").append(value);
    }

    std::vector<char*> argv;
    argv.reserve(argv_s.size() + 1);
    for (auto& a : argv_s) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(envp_s.size() + 1);
    for (auto& e : envp_s) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const std::string out_path = stdout_path.value_or(temp_path());
    const std::string err_path = temp_path();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = 0;
    int rc = 0;
    {
        const file_size_limit_scope limit{file_size_limit};
        rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error{"cannot start " + argv_s[0]};
    }
    program_run run;
    const int wstatus = wait_or_kill(pid, run.timed_out);
    run.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.err = read_file(err_path);
    std::remove(err_path.c_str());
    if (run.timed_out) {
        // What an endless run wrote is long and says nothing more.
        run.err += "(killed after " + std::to_string(run_time_limit_seconds) + " seconds)\n";
    }
    if (!stdout_path) {
        if (!run.timed_out) {
            run.out = read_file(out_path);
        }
        std::remove(out_path.c_str());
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
