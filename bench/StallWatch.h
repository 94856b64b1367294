#pragma once

#include <cstdint>
#include <map>
#include <string>

// How long the threads of this process waited for a CPU while they could run (the kernel's
// run-queue time of each thread, /proc/self/task/<tid>/schedstat). A round that timed out
// while one of them waited about as long as the time-out was stalled by the machine, not
// by the link; a benchmark may run such a round again, once, and says so.
class StallWatch {
public:
    StallWatch() { Restart(); }
    void Restart();
    // The longest run-queue wait of one thread since Restart, in milliseconds.
    double LongestWaitMs() const;

    // After a failed round: true when it may run again (the first failure of the road, with
    // a thread stalled at least stallMs during it); the reason goes to `note`. Otherwise the
    // failure, with the longest stall seen, goes to `error`.
    bool MayRetry(const std::string& failure, double stallMs, bool* retried, std::string* note,
        std::string* error) const;

private:
    static std::map<int, uint64_t> WaitsNs();
    std::map<int, uint64_t> m_start;
};
