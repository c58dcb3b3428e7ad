// The solve child's process.
#include "serve/process.hpp"

#include "serve/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace optimum::serve {

namespace {

class pipe_pair {
public:
    pipe_pair()
    {
        if (::pipe2(fds_.data(), O_CLOEXEC) != 0) {
            fds_ = {-1, -1};
        }
    }
    pipe_pair(const pipe_pair&) = delete;
    pipe_pair& operator=(const pipe_pair&) = delete;
    pipe_pair(pipe_pair&&) = delete;
    pipe_pair& operator=(pipe_pair&&) = delete;
    ~pipe_pair()
    {
        close_read();
        close_write();
    }
    [[nodiscard]] bool ok() const { return fds_[0] >= 0; }
    [[nodiscard]] int read_end() const { return fds_[0]; }
    [[nodiscard]] int write_end() const { return fds_[1]; }
    void close_read() { close_one(fds_[0]); }
    void close_write() { close_one(fds_[1]); }

private:
    static void close_one(int& fd)
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    std::array<int, 2> fds_{-1, -1};
};

// In the child, between fork and exec: async-signal-safe calls alone.
[[noreturn]] void become_child(const child_run& run, char* const* argv, int in, int out, int err,
                               int progress)
{
    // The server blocks SIGINT and SIGTERM in every thread and ignores SIGPIPE. The child keeps
    // SIGINT blocked through exec until it has set its handler, so that a stop asked for while it
    // starts ends its search as soon as it begins, rather than the child.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Its own process group, so that a terminal's interrupt reaches the server alone, which then
    // interrupts its children itself.
    setpgid(0, 0);
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0 || dup2(progress, progress_fd) < 0) {
        _exit(127);
    }
    // Nothing of the server's (its sockets above all) reaches the solve.
    if (syscall(SYS_close_range, progress_fd + 1, ~0U, 0) != 0) {
        for (int fd = progress_fd + 1; fd < 65536; ++fd) {
            close(fd);
        }
    }
    if (run.memory_bytes > 0) {
        const rlimit limit{static_cast<rlim_t>(run.memory_bytes),
                           static_cast<rlim_t>(run.memory_bytes)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (run.cpu_seconds > 0) {
        const rlimit limit{static_cast<rlim_t>(run.cpu_seconds),
                           static_cast<rlim_t>(run.cpu_seconds + 5)};
        setrlimit(RLIMIT_CPU, &limit);
    }
    execv(run.program.c_str(), argv);
    static constexpr std::string_view message = "perfect_rolls_optimum: cannot start the solve\n";
    if (write(STDERR_FILENO, message.data(), message.size()) < 0) {
        _exit(127);
    }
    _exit(127);
}

void set_nonblocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

child_ending run_child_process(const child_run& run, const std::function<void(pid_t)>& started,
                               const std::function<void(std::string_view)>& progress)
{
    child_ending ending;
    pipe_pair in;
    pipe_pair out;
    pipe_pair err;
    pipe_pair prog;
    if (!in.ok() || !out.ok() || !err.ok() || !prog.ok()) {
        ending.start_error = std::string{"cannot make a pipe: "} + std::strerror(errno);
        return ending;
    }
    // argv is built before the fork: the child may not allocate.
    std::vector<std::string> strings;
    strings.reserve(run.args.size() + 1);
    strings.emplace_back("perfect_rolls_optimum");
    strings.insert(strings.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ending.start_error = std::string{"cannot start the solve: "} + std::strerror(errno);
        return ending;
    }
    if (pid == 0) {
        become_child(run, argv.data(), in.read_end(), out.write_end(), err.write_end(),
                     prog.write_end());
    }
    in.close_read();
    out.close_write();
    err.close_write();
    prog.close_write();
    started(pid);

    set_nonblocking(in.write_end());
    std::string_view input = run.input;
    if (input.empty()) {
        in.close_write();
    }
    std::string progress_line;
    bool progress_overlong = false;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds{static_cast<long long>(run.deadline_seconds * 1000.0)};
    bool killed = false;
    const auto kill_child = [&] {
        if (!killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    };
    std::array<char, 65536> buffer{};
    const std::array<pipe_pair*, 4> pipes{&in, &out, &err, &prog};
    for (;;) {
        std::array<pollfd, 4> fds{{{in.write_end(), POLLOUT, 0},
                                   {out.read_end(), POLLIN, 0},
                                   {err.read_end(), POLLIN, 0},
                                   {prog.read_end(), POLLIN, 0}}};
        if (fds[1].fd < 0 && fds[2].fd < 0 && fds[3].fd < 0) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline && !killed) {
            ending.past_deadline = true;
            kill_child();
        }
        const auto wait =
            killed ? std::chrono::milliseconds{1000}
                   : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                         std::chrono::milliseconds{1};
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) {
            kill_child();
            break;
        }
        if (ready <= 0) {
            continue;
        }
        if (fds[0].fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(in.write_end(), input.data(), input.size());
            if (n > 0) {
                input.remove_prefix(static_cast<std::size_t>(n));
            }
            if (input.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                in.close_write(); // a child that stopped reading has what it needs
            }
        }
        for (std::size_t k = 1; k < fds.size(); ++k) {
            if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLERR | POLLHUP)) == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[k].fd, buffer.data(), buffer.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                pipes.at(k)->close_read();
                continue;
            }
            const std::string_view got{buffer.data(), static_cast<std::size_t>(n)};
            if (k == 1) {
                if (ending.output.size() + got.size() > max_child_output) {
                    ending.output_too_long = true;
                    kill_child();
                } else {
                    ending.output.append(got);
                }
            } else if (k == 2) {
                ending.error.append(got.substr(
                    0, std::min(got.size(),
                                max_child_error - std::min(max_child_error, ending.error.size()))));
            } else {
                for (const char c : got) {
                    if (c == '\n') {
                        if (!progress_overlong) {
                            progress(progress_line);
                        }
                        progress_line.clear();
                        progress_overlong = false;
                    } else if (progress_line.size() < max_progress_line) {
                        progress_line.push_back(c);
                    } else {
                        progress_overlong = true;
                    }
                }
            }
        }
    }
    in.close_write();
    started(0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ending.start_error = std::string{"cannot wait for the solve: "} + std::strerror(errno);
            return ending;
        }
    }
    if (WIFEXITED(status)) {
        ending.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ending.signal = WTERMSIG(status);
    }
    return ending;
}

} // namespace optimum::serve
