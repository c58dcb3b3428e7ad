#include "program_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string slurp(const std::string& path)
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

} // namespace

program_run run_program(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env,
                        const std::optional<std::string>& stdout_path)
{
    std::vector<std::string> argv_s{PERFECT_ROLLS_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());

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
    for (const auto& [key, value] : vars) {
        envp_s.push_back(key + "=" + value);
    }

    std::vector<char*> argv;
    for (auto& a : argv_s) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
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
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error{"cannot start " + argv_s[0]};
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    program_run run;
    run.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.err = slurp(err_path);
    std::remove(err_path.c_str());
    if (!stdout_path) {
        run.out = slurp(out_path);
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
            pass.z = std::stod(m[1]);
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
