// The server's solves: each a child process (process.hpp), at most max_solves at once, the rest
// queued up to max_queued; finished ones kept for GET up to max_kept of them and keep_seconds
// each.
#pragma once

#include "serve/process.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace optimum::serve {

struct board_limits {
    int max_solves = 1;
    int max_queued = 64;
    int max_kept = 256;
    double keep_seconds = 600.0;
};

enum class job_state : std::uint8_t { queued, running, finished };

struct solve_job {
    std::string id;
    child_run run;
    bool listed = false; // found by its id (the job form), or only waited for (POST /api/solve)
    // Guarded by the board's mutex:
    job_state state = job_state::queued;
    bool stop_asked = false;
    bool stopped_in_queue = false; // stopped before it ran: no child, no plan
    pid_t pid = 0;
    std::string progress; // the child's last progress line, JSON; empty before any
    child_ending ending;  // once finished
    std::map<std::string, std::string> outputs; // the child's, once finished
    bool outputs_broken = false;
    std::chrono::steady_clock::time_point finished_at;
};

class job_board {
public:
    explicit job_board(board_limits limits);
    job_board(const job_board&) = delete;
    job_board& operator=(const job_board&) = delete;
    job_board(job_board&&) = delete;
    job_board& operator=(job_board&&) = delete;
    ~job_board(); // shuts down

    // Queues a solve; nothing when the queue is full (or the board shuts down).
    std::shared_ptr<solve_job> submit(child_run run, bool listed);
    // A listed job by its id.
    std::shared_ptr<solve_job> find(const std::string& id);
    // Interrupts a job (SIGINT to its child: the search ends and reports its best plan), or
    // takes it out of the queue.
    void stop(solve_job& j);
    // Waits until the job has finished.
    void wait(solve_job& j);
    // Runs `f` with the board locked, for a consistent look at a job.
    template <typename F> auto locked(F f)
    {
        const std::lock_guard lock{mutex_};
        return f();
    }
    // Interrupts every running solve, finishes the queued ones unrun, and waits for the solves.
    void shutdown();

    [[nodiscard]] const board_limits& limits() const { return limits_; }

private:
    void work();
    void prune(); // with mutex_ held

    board_limits limits_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<solve_job>> queue_;
    std::map<std::string, std::shared_ptr<solve_job>> listed_;
    std::vector<std::shared_ptr<solve_job>> running_;
    bool shutting_down_ = false;
    std::vector<std::thread> workers_;
};

// An unguessable job id: 32 hex digits from the system's random source.
std::string new_job_id();

} // namespace optimum::serve
