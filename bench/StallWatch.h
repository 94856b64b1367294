#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// How long the threads of this process waited for a CPU while they could run (the kernel's
// run-queue time of each thread, /proc/self/task/<tid>/schedstat). A round that timed out
// while one of them waited about as long as the time-out was stalled by the machine, not
// by the link; a benchmark may run such a round again, once, and says so.
namespace bench {
// How a road came out beside its figures: the failure that left it unmeasured, or the
// round it ran again after a stall.
struct RoadOutcome {
    std::string error;
    std::string note;
    bool retried = false;
};
} // namespace bench

class StallWatch {
public:
    StallWatch() { Restart(); }
    void Restart();
    // The longest run-queue wait of one thread since Restart, in milliseconds.
    double LongestWaitMs() const;

    // Runs a round (it returns its failure, empty when it was whole) from a fresh start of
    // the watch; a failed one runs again when it may (the first failure of the road, with a
    // thread stalled at least stallMs during it; the reason goes to the note). False when the
    // round failed for good: the failure, with the longest stall seen, is the road's error.
    bool RunRound(const std::function<std::string()>& round, double stallMs, bench::RoadOutcome& outcome);

    // Each live thread's time on a CPU and waiting for one, by thread id (schedstat).
    struct ThreadTimes {
        uint64_t runNs = 0;
        uint64_t waitNs = 0;
    };
    static std::map<int, ThreadTimes> ThreadSchedStats();

private:
    static std::map<int, uint64_t> WaitsNs();
    std::map<int, uint64_t> m_start;
};
