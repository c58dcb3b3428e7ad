// The harness that runs the binaries: an exit status it cannot mistake, nothing left running
// after a command, and no file left behind in the temporary directory, however the test ends.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

TEST(Runner, ReportsTheExitStatusEvenWithSigchldIgnored)
{
    // Ignored SIGCHLD is inherited through exec; the kernel would then reap the child unseen.
    const auto saved = std::signal(SIGCHLD, SIG_IGN);
    const program_run run = run_command({"false"});
    std::signal(SIGCHLD, saved);
    EXPECT_EQ(run.exit_status, 1);
}

// Whether the condition holds within a few seconds: far longer than anything the harness waits
// for takes, even on a loaded machine.
template <typename Condition> bool soon(Condition holds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    return true;
}

// A process has ended once it is gone or a zombie: a killed orphan is reaped by whoever adopts
// it, if anyone ever does, and kill(pid, 0) succeeds on it until then.
bool ended(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) {
        return true;
    }
    const char state = stat[name_end + 2];
    return state == 'Z' || state == 'X';
}

bool ends_soon(pid_t pid)
{
    return soon([pid] { return ended(pid); });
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

long entries(const std::string& directory)
{
    return std::distance(std::filesystem::directory_iterator{directory}, {});
}

TEST(Runner, LeavesNoFileInTheTemporaryDirectory)
{
    const long before = entries(temp_directory());
    {
        const temp_file out;
        EXPECT_EQ(run_command({"true"}, {.stdout_path = out.path()}).exit_status, 0);
        EXPECT_EQ(entries(temp_directory()), before + 1)
            << "only the file given for standard output";
    }
    EXPECT_EQ(run_command({"echo", "captured"}).out, "captured\n");
    EXPECT_THROW(run_command({"/nonexistent/command"}), std::runtime_error);
    EXPECT_EQ(entries(temp_directory()), before);
}

// What a command leaves in its TMPDIR, as a script killed at the time limit does, goes with it.
TEST(Runner, RemovesWhatTheCommandLeftInItsTmpdir)
{
    const program_run run = run_command({"sh", "-c", "mktemp"});
    ASSERT_EQ(run.exit_status, 0);
    const std::string left = run.out.substr(0, run.out.find('\n'));
    EXPECT_FALSE(std::filesystem::exists(left)) << left;
    std::filesystem::remove(left);
}

std::string this_test_program()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

std::string this_test_name()
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    return std::string{test->test_suite_name()} + "." + test->name();
}

// Set in the test process that TestEndedBySignal starts, and that it then kills: the file where
// that process writes what it leaves to be cleaned up.
constexpr const char* leftovers_variable = "PERFECT_ROLLS_TEST_LEFTOVERS";

// However a test process is ended, even by SIGKILL, the command it was running, and what that
// started, end with it, and its temporary files go. The test runs itself in a process of its
// own, which starts a command and is killed while the command runs.
class TestEndedBySignal : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Runner, TestEndedBySignal, testing::Values("INT", "TERM", "HUP", "KILL"),
                         [](const auto& info) { return std::string{info.param}; });

TEST_P(TestEndedBySignal, LeavesNoProcessAndNoFile)
{
    if (const char* leftovers = std::getenv(leftovers_variable); leftovers != nullptr) {
        // The process to be killed: it writes the sleep's process id and its own temporary
        // directory, then waits.
        run_command(
            {"sh", "-c", R"(sleep 60 & echo "$! $1" > "$0"; wait)", leftovers, temp_directory()});
        FAIL() << "the process ran on after the signal";
    }
    const temp_dir tmpdir;
    const temp_file leftovers;
    // The shell becomes the test process by exec, so $$ names it; the signal is sent once the
    // leftovers are written.
    const std::string script =
        R"((until [ -s "$0" ]; do sleep 0.01; done; kill -s "$1" $$) & exec "$2" --gtest_filter="$3")";
    const program_run run = run_command(
        {"sh", "-c", script, leftovers.path(), GetParam(), this_test_program(), this_test_name()},
        {.env = {{"TMPDIR", tmpdir.path()}, {leftovers_variable, leftovers.path()}}});
    ASSERT_FALSE(run.timed_out) << run.out;
    ASSERT_EQ(run.exit_status, -1) << "the process was not killed\n" << run.out;

    std::istringstream left{read_file(leftovers.path())};
    pid_t sleep_pid = 0;
    std::string directory; // the rest of the line: a path may hold spaces
    left >> sleep_pid;
    left.ignore(1);
    std::getline(left, directory);
    ASSERT_GT(sleep_pid, 0);
    EXPECT_EQ(std::filesystem::path{directory}.parent_path(), tmpdir.path())
        << "the temporary files are not in TMPDIR";
    if (!ends_soon(sleep_pid)) {
        ADD_FAILURE() << "the sleep outlived the test that started it";
        kill(sleep_pid, SIGKILL);
    }
    EXPECT_TRUE(soon([&] { return entries(tmpdir.path()) == 0; }))
        << "the temporary directory outlived the test";
}

} // namespace
