/*
 * Reads each thread's run-queue time from schedstat. Restart keeps a snapshot of those times, and
 * LongestWaitMs measures against that snapshot. RunRound uses the measurement to grant one rerun
 * of a failed round that was stalled.
 */
#include "bench/StallWatch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

std::map<int, StallWatch::ThreadTimes> StallWatch::ThreadSchedStats()
{
    std::map<int, ThreadTimes> threads;
    std::error_code ec;
    // With the error_code overload, an unreadable task folder gives an empty map instead of
    // throwing; a thread whose schedstat does not parse is left out.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream stat(task.path() / "schedstat");
        ThreadTimes times;
        if (stat >> times.runNs >> times.waitNs)
            threads[std::stoi(task.path().filename().string())] = times;
    }
    return threads;
}

std::map<int, uint64_t> StallWatch::WaitsNs()
{
    std::map<int, uint64_t> waits;
    for (const auto& [tid, times] : ThreadSchedStats())
        waits[tid] = times.waitNs;
    return waits;
}

void StallWatch::Restart()
{
    m_start = WaitsNs();
}

double StallWatch::LongestWaitMs() const
{
    uint64_t longest = 0;
    for (const auto& [tid, ns] : WaitsNs()) {
        const auto before = m_start.find(tid);
        // A thread missing from the snapshot, or whose count is below its snapshot value, counts
        // its whole wait.
        const uint64_t since = before == m_start.end() || before->second > ns ? ns : ns - before->second;
        longest = std::max(longest, since);
    }
    return static_cast<double>(longest) / 1e6;
}

bool StallWatch::RunRound(const std::function<std::string()>& round, double stallMs, bench::RoadOutcome& outcome)
{
    for (;;) {
        Restart();
        const std::string failure = round();
        if (failure.empty())
            return true;
        const double stalled = LongestWaitMs();
        char text[256];
        // Because retried stays set in the outcome, only one stall per road reruns; a second
        // stalled failure becomes the error.
        if (!outcome.retried && stalled >= stallMs) {
            outcome.retried = true;
            std::snprintf(text, sizeof text, "%s while a thread waited %.0f ms for a CPU (>= %.0f ms): run again, once",
                failure.c_str(), stalled, stallMs);
            outcome.note = text;
            continue;
        }
        std::snprintf(text, sizeof text, "%s (longest wait of a thread for a CPU in that round: %.0f ms)", failure.c_str(),
            stalled);
        outcome.error = text;
        return false;
    }
}
