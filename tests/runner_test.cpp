// The harness that runs the binaries: an exit status it cannot mistake, nothing left running
// after a command, and no file left behind in the temporary directory.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

TEST(Runner, ReportsTheExitStatusEvenWithSigchldIgnored)
{
    // Ignored SIGCHLD is inherited through exec; the kernel would then reap the child unseen.
    const auto saved = std::signal(SIGCHLD, SIG_IGN);
    const program_run run = run_command({"false"});
    std::signal(SIGCHLD, saved);
    EXPECT_EQ(run.exit_status, 1);
}

// A process is gone once kill(pid, 0) fails; a killed orphan is reaped by init soon after.
bool ends_soon(pid_t pid)
{
    for (int tries = 0; tries < 200; ++tries) {
        if (kill(pid, 0) != 0) {
            return true;
        }
        usleep(10'000);
    }
    return false;
}

TEST(Runner, EndsWhatTheCommandLeftRunning)
{
    const program_run run = run_command({"sh", "-c", "sleep 60 & echo $!"});
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_TRUE(ends_soon(std::stoi(run.out))) << "the sleep outlived its command";
}

TEST(Runner, TimeLimitEndsTheCommandAndWhatItStarted)
{
    const temp_file pid_file;
    const program_run run =
        run_command({"sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", pid_file.path()},
                    {.time_limit_seconds = 1});
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.exit_status, -1);
    EXPECT_TRUE(ends_soon(std::stoi(read_file(pid_file.path()))))
        << "the sleep outlived its command";
}

// Points TMPDIR at a directory of its own for the scope.
class tmpdir_scope {
public:
    tmpdir_scope()
    {
        if (const char* old = std::getenv("TMPDIR"); old != nullptr) {
            saved_ = old;
        }
        setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    tmpdir_scope(const tmpdir_scope&) = delete;
    tmpdir_scope& operator=(const tmpdir_scope&) = delete;
    tmpdir_scope(tmpdir_scope&&) = delete;
    tmpdir_scope& operator=(tmpdir_scope&&) = delete;
    ~tmpdir_scope()
    {
        if (saved_) {
            setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    [[nodiscard]] long files() const
    {
        return std::distance(std::filesystem::directory_iterator{dir_.path()}, {});
    }

private:
    temp_dir dir_; // made before TMPDIR points at it, in the temporary directory of the caller
    std::optional<std::string> saved_;
};

TEST(Runner, LeavesNoFileInTheTemporaryDirectory)
{
    const tmpdir_scope tmpdir;
    {
        const temp_file out;
        EXPECT_EQ(run_command({"true"}, {.stdout_path = out.path()}).exit_status, 0);
        EXPECT_EQ(tmpdir.files(), 1) << "only the file given for standard output";
    }
    EXPECT_EQ(run_command({"echo", "captured"}).out, "captured\n");
    EXPECT_THROW(run_command({"/nonexistent/command"}), std::runtime_error);
    EXPECT_EQ(tmpdir.files(), 0);
}

} // namespace
