// The server's solves.
#include "serve/jobs.hpp"

#include "serve/child.hpp"

#include <algorithm>
#include <csignal>
#include <random>

namespace optimum::serve {

std::string new_job_id()
{
    static std::mutex mutex;
    static std::random_device source;
    const std::lock_guard lock{mutex};
    std::string id;
    for (int k = 0; k < 4; ++k) {
        const unsigned word = source();
        for (int shift = 28; shift >= 0; shift -= 4) {
            id.push_back("0123456789abcdef"[(word >> static_cast<unsigned>(shift)) & 15U]);
        }
    }
    return id;
}

job_board::job_board(board_limits limits) : limits_{limits}
{
    workers_.reserve(static_cast<std::size_t>(limits_.max_solves));
    for (int k = 0; k < limits_.max_solves; ++k) {
        workers_.emplace_back([this] { work(); });
    }
}

job_board::~job_board()
{
    shutdown();
}

std::shared_ptr<solve_job> job_board::submit(child_run run, bool listed)
{
    auto j = std::make_shared<solve_job>();
    j->run = std::move(run);
    j->listed = listed;
    const std::lock_guard lock{mutex_};
    prune();
    if (shutting_down_ || std::ssize(queue_) >= limits_.max_queued) {
        return nullptr;
    }
    do {
        j->id = new_job_id();
    } while (listed_.contains(j->id));
    if (listed) {
        listed_[j->id] = j;
    }
    queue_.push_back(j);
    changed_.notify_all();
    return j;
}

std::shared_ptr<solve_job> job_board::find(const std::string& id)
{
    const std::lock_guard lock{mutex_};
    prune();
    const auto found = listed_.find(id);
    return found == listed_.end() ? nullptr : found->second;
}

void job_board::stop(solve_job& j)
{
    const std::lock_guard lock{mutex_};
    j.stop_asked = true;
    if (j.state == job_state::queued) {
        std::erase_if(queue_, [&j](const std::shared_ptr<solve_job>& q) { return q.get() == &j; });
        j.state = job_state::finished;
        j.stopped_in_queue = true;
        j.finished_at = std::chrono::steady_clock::now();
        changed_.notify_all();
    } else if (j.state == job_state::running && j.pid > 0) {
        ::kill(j.pid, SIGINT);
    }
}

void job_board::wait(solve_job& j)
{
    std::unique_lock lock{mutex_};
    changed_.wait(lock, [&j] { return j.state == job_state::finished; });
}

void job_board::shutdown()
{
    {
        const std::lock_guard lock{mutex_};
        if (shutting_down_) {
            return;
        }
        shutting_down_ = true;
        for (const std::shared_ptr<solve_job>& j : queue_) {
            j->state = job_state::finished;
            j->stopped_in_queue = true;
            j->finished_at = std::chrono::steady_clock::now();
        }
        queue_.clear();
        for (const std::shared_ptr<solve_job>& j : running_) {
            j->stop_asked = true;
            if (j->pid > 0) {
                ::kill(j->pid, SIGINT);
            }
        }
        changed_.notify_all();
    }
    for (std::thread& t : workers_) {
        t.join();
    }
    workers_.clear();
}

void job_board::work()
{
    for (;;) {
        std::shared_ptr<solve_job> j;
        {
            std::unique_lock lock{mutex_};
            changed_.wait(lock, [this] { return shutting_down_ || !queue_.empty(); });
            if (queue_.empty()) {
                return; // shutting down
            }
            j = queue_.front();
            queue_.pop_front();
            j->state = job_state::running;
            running_.push_back(j);
        }
        child_ending ending = run_child_process(
            j->run,
            [this, &j](pid_t pid) {
                const std::lock_guard lock{mutex_};
                j->pid = pid;
                // A stop asked for in the moment between the queue and the fork.
                if (pid > 0 && (j->stop_asked || shutting_down_)) {
                    ::kill(pid, SIGINT);
                }
            },
            [this, &j](std::string_view line) {
                const std::lock_guard lock{mutex_};
                j->progress = line;
            });
        std::optional<std::map<std::string, std::string>> outputs = unframe(ending.output);
        ending.output.clear();
        ending.output.shrink_to_fit();
        const std::lock_guard lock{mutex_};
        j->ending = std::move(ending);
        if (outputs) {
            j->outputs = std::move(*outputs);
        } else {
            j->outputs_broken = true;
        }
        j->state = job_state::finished;
        j->finished_at = std::chrono::steady_clock::now();
        std::erase(running_, j);
        changed_.notify_all();
    }
}

void job_board::prune()
{
    const auto now = std::chrono::steady_clock::now();
    const auto keep = std::chrono::duration<double>{limits_.keep_seconds};
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> finished;
    for (auto it = listed_.begin(); it != listed_.end();) {
        const solve_job& j = *it->second;
        if (j.state == job_state::finished && now - j.finished_at > keep) {
            it = listed_.erase(it);
            continue;
        }
        if (j.state == job_state::finished) {
            finished.emplace_back(j.finished_at, it->first);
        }
        ++it;
    }
    if (std::ssize(finished) > limits_.max_kept) {
        std::ranges::sort(finished);
        const std::size_t drop = finished.size() - static_cast<std::size_t>(limits_.max_kept);
        for (std::size_t k = 0; k < drop; ++k) {
            listed_.erase(finished[k].second);
        }
    }
}

} // namespace optimum::serve
