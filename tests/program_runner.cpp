#include "program_runner.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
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

namespace {

// The error of the system call that has just failed, errno's text after `what`.
std::runtime_error failure(const std::string& what)
{
    return std::runtime_error{what + ": " + std::strerror(errno)};
}

// Removes the directory and all it holds, retrying a moment while a process that is being killed
// may still create a file in it.
void remove_tree(const std::string& path)
{
    std::error_code ignored;
    for (int tries = 0; tries < 100; ++tries) {
        std::filesystem::remove_all(path, ignored);
        if (!std::filesystem::exists(path, ignored)) {
            return;
        }
        usleep(10'000);
    }
}

// Runs in the watcher: makes the temporary directory in `root` and sends its path, or why it
// could not, to the test process; then waits until every copy of the test process's end of the
// socket is closed, which happens however the test process ends, kills the process groups of the
// commands still running and removes the directory. Made here, the directory cannot outlive a
// test process killed while it starts the watcher. Each later message is a command's process
// group, positive when it starts, negative once the test process has ended it.
[[noreturn]] void watch(int socket, const std::string& root)
{
    // Its own session: no signal sent to the test's process group or terminal reaches it, and
    // no kill of the test's process tree (ctest's, at a timeout) finds it, as it is no longer
    // the test process's child.
    setsid();
    // Nothing of the test's output stays open here: ctest waits for those pipes to close.
    if (const int null = open("/dev/null", O_RDWR); null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    close_range(3, static_cast<unsigned>(socket) - 1, 0);
    close_range(static_cast<unsigned>(socket) + 1, ~0U, 0);

    std::string directory = root + "/perfect_rolls_test.XXXXXX";
    if (mkdtemp(directory.data()) == nullptr) {
        const std::string error =
            "cannot create a temporary directory in " + root + ": " + std::strerror(errno);
        send(socket, error.data(), error.size(), MSG_NOSIGNAL);
        _exit(1);
    }
    send(socket, directory.data(), directory.size(), MSG_NOSIGNAL);

    std::set<pid_t> groups;
    for (;;) {
        pid_t group = 0;
        const ssize_t n = recv(socket, &group, sizeof group, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof group)) {
            break;
        }
        if (group > 0) {
            groups.insert(group);
        } else {
            groups.erase(-group);
        }
    }
    for (const pid_t group : groups) {
        kill(-group, SIGKILL);
    }
    remove_tree(directory);
    _exit(0);
}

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

// This process's temporary directory, and the watcher that cleans up after the process if it
// cannot do so itself.
class test_session {
public:
    test_session() : owner_{getpid()}
    {
        const char* tmpdir = std::getenv("TMPDIR");
        std::error_code ignored;
        // Absolute, so that the watcher's path is the same whatever the working directory.
        const std::string root = std::filesystem::absolute(
            tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : TEST_TMP_ROOT, ignored);
        std::filesystem::create_directories(root, ignored);
        std::array<int, 2> ends{};
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) != 0) {
            throw failure("cannot create the watcher's socket");
        }
        socket_ = ends[0];
        // Forked twice, so that the watcher is no child of this process (see watch).
        const default_sigchld_scope sigchld;
        const pid_t middle = fork();
        if (middle == 0) {
            close(ends[0]);
            const pid_t watcher = fork();
            if (watcher == 0) {
                watch(ends[1], root);
            }
            _exit(watcher < 0 ? 1 : 0);
        }
        close(ends[1]);
        int wstatus = 0;
        while (middle > 0 && waitpid(middle, &wstatus, 0) < 0 && errno == EINTR) {
        }
        if (middle < 0 || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
            const auto error = failure("cannot start the watcher of the temporary directory");
            close(socket_);
            throw error;
        }
        std::array<char, 4096> message{};
        ssize_t n = 0;
        while ((n = recv(socket_, message.data(), message.size(), 0)) < 0 && errno == EINTR) {
        }
        const std::string said{message.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0))};
        if (said.empty() || said.front() != '/') {
            close(socket_);
            throw std::runtime_error{said.empty() ? "the watcher of the temporary directory ended"
                                                  : said};
        }
        directory_ = said;
    }
    test_session(const test_session&) = delete;
    test_session& operator=(const test_session&) = delete;
    test_session(test_session&&) = delete;
    test_session& operator=(test_session&&) = delete;
    // Removes the directory before the watcher learns that this process is gone, so that it is
    // gone by the time the process has exited.
    ~test_session()
    {
        if (getpid() == owner_) {
            remove_tree(directory_);
            close(socket_);
        }
    }
    [[nodiscard]] const std::string& directory() const { return directory_; }
    // Tells the watcher of a process group that has started or that has been ended. Safe to call
    // between fork and exec. If the watcher is gone, nobody is told.
    void started(pid_t group) const { send(socket_, &group, sizeof group, MSG_NOSIGNAL); }
    void ended(pid_t group) const
    {
        const pid_t message = -group;
        send(socket_, &message, sizeof message, MSG_NOSIGNAL);
    }

private:
    pid_t owner_;
    std::string directory_;
    int socket_ = -1;
};

const test_session& session()
{
    static const test_session s;
    return s;
}

} // namespace

const std::string& temp_directory()
{
    return session().directory();
}

temp_file::temp_file() : path_{temp_directory() + "/file.XXXXXX"}
{
    const int fd = mkstemp(path_.data());
    if (fd < 0) {
        throw failure("cannot create a temporary file " + path_);
    }
    close(fd);
}

temp_file::~temp_file()
{
    std::remove(path_.c_str());
}

temp_dir::temp_dir() : path_{temp_directory() + "/dir.XXXXXX"}
{
    if (mkdtemp(path_.data()) == nullptr) {
        throw failure("cannot create a temporary directory " + path_);
    }
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// A started command's process group, the child its leader. However the scope is left, the
// group is killed and the leader reaped: only after the kill, so that the group id cannot have
// been reused meanwhile.
class command_group {
public:
    explicit command_group(pid_t leader) : leader_{leader} {}
    command_group(const command_group&) = delete;
    command_group& operator=(const command_group&) = delete;
    command_group(command_group&&) = delete;
    command_group& operator=(command_group&&) = delete;
    ~command_group()
    {
        if (leader_ > 0) {
            int ignored = 0;
            try_end(ignored);
        }
    }
    [[nodiscard]] pid_t leader() const { return leader_; }
    // Kills what is left of the group and returns the leader's wait status. Throws
    // std::runtime_error if the leader cannot be reaped.
    int end()
    {
        int wstatus = 0;
        if (!try_end(wstatus)) {
            throw failure("waitpid failed");
        }
        return wstatus;
    }

private:
    bool try_end(int& wstatus)
    {
        const pid_t leader = std::exchange(leader_, 0);
        kill(-leader, SIGKILL);
        session().ended(leader);
        while (waitpid(leader, &wstatus, 0) < 0) {
            if (errno != EINTR) {
                return false;
            }
        }
        return true;
    }

    pid_t leader_;
};

// Waits until the group's leader has ended or the time limit has passed, and returns whether
// the time limit passed; the leader stays unreaped.
bool wait_for_leader(const command_group& group, int time_limit_seconds)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds{time_limit_seconds};
    for (;;) {
        siginfo_t info{};
        const auto pid = group.leader();
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) {
                continue;
            }
            throw failure("waitid failed");
        }
        if (info.si_pid == pid) {
            return false;
        }
        if (clock::now() >= deadline) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
}

// The ends of a pipe, closed when it goes out of scope.
class pipe_ends {
public:
    pipe_ends()
    {
        if (pipe2(ends_.data(), O_CLOEXEC) != 0) {
            throw failure("pipe failed");
        }
    }
    pipe_ends(const pipe_ends&) = delete;
    pipe_ends& operator=(const pipe_ends&) = delete;
    pipe_ends(pipe_ends&&) = delete;
    pipe_ends& operator=(pipe_ends&&) = delete;
    ~pipe_ends()
    {
        close_write();
        close(ends_[0]);
    }
    [[nodiscard]] int read_end() const { return ends_[0]; }
    [[nodiscard]] int write_end() const { return ends_[1]; }
    void close_write()
    {
        if (ends_[1] >= 0) {
            close(std::exchange(ends_[1], -1));
        }
    }

private:
    std::array<int, 2> ends_{};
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

// Tells the parent, through the start report, why the child cannot start, and ends the child.
[[noreturn]] void fail_start(int report)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
    _exit(127);
}

// What the child does between fork and exec: the settings run_command promises, then the exec.
// On failure it writes errno to `report` and exits.
[[noreturn]] void start_child(pid_t parent, const std::vector<char*>& argv,
                              const std::vector<char*>& envp, const char* out_path,
                              const char* err_path, const std::optional<long>& file_size_limit,
                              int report)
{
    setpgid(0, 0);
    // Dies with the thread that started it, even when that is killed and cleans up nothing; and
    // the watcher learns of the group before anything in it can start another process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(127);
    }
    session().started(getpid());

    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        sigaction(sig, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A write beyond the file size limit then fails with EFBIG instead of killing the writer.
    if (file_size_limit) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(*file_size_limit);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            fail_start(report);
        }
    }
    const std::array<std::pair<const char*, int>, 3> streams{
        {{"/dev/null", O_RDONLY}, {out_path, O_WRONLY | O_TRUNC}, {err_path, O_WRONLY | O_TRUNC}}};
    for (int fd = 0; fd < 3; ++fd) {
        const auto& [path, flags] = streams[static_cast<std::size_t>(fd)];
        const int opened = open(path, flags);
        if (opened < 0 || dup2(opened, fd) < 0) {
            fail_start(report);
        }
        close(opened);
    }
    execvpe(argv[0], argv.data(), envp.data());
    fail_start(report);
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
    // What the command leaves in its TMPDIR, as a script does when it is killed, goes with it.
    const temp_dir command_tmpdir;
    auto env = options.env;
    env.try_emplace("TMPDIR", command_tmpdir.path());
    std::vector<std::string> envp_s = environment_with(env);
    const std::vector<char*> argv = null_terminated(argv_s);
    const std::vector<char*> envp = null_terminated(envp_s);

    std::optional<temp_file> captured_out;
    if (!options.stdout_path) {
        captured_out.emplace();
    }
    const std::string& out_path = options.stdout_path ? *options.stdout_path : captured_out->path();
    const temp_file err;

    const default_sigchld_scope sigchld;
    pipe_ends start_report;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        throw failure("cannot start " + argv_s[0]);
    }
    if (pid == 0) {
        start_child(parent, argv, envp, out_path.c_str(), err.path().c_str(),
                    options.file_size_limit, start_report.write_end());
    }
    // Either call of setpgid may come first; the group exists before anything signals it.
    setpgid(pid, pid);
    command_group group{pid};

    // The report closes at the exec; until then the child may write why it could not start.
    start_report.close_write();
    int start_error = 0;
    ssize_t n = 0;
    while ((n = read(start_report.read_end(), &start_error, sizeof start_error)) < 0 &&
           errno == EINTR) {
    }
    if (n > 0) {
        throw std::runtime_error{"cannot start " + argv_s[0] + ": " + std::strerror(start_error)};
    }

    program_run run;
    run.timed_out = wait_for_leader(group, options.time_limit_seconds);
    const int wstatus = group.end();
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
    const std::filesystem::path shim{FAULT_SHIM};
    std::string library_path = shim.parent_path();
    if (const char* old = std::getenv("LD_LIBRARY_PATH"); old != nullptr && *old != '\0') {
        library_path.append(":").append(old);
    }
    return {{"LD_PRELOAD", shim.filename()},
            {"LD_LIBRARY_PATH", library_path},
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
