#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Lets other threads pause a polling thread between its transactions. The polling thread
// brackets each unit of work with Enter/Leave; Pause returns only once no work is in
// flight, and the thread stays at the gate until every Pause has been matched by a Resume.
// Pauses nest. Stop releases everyone for good.
class PauseGate {
public:
    // Once a pause has lasted `patience` while the polling thread waits at the gate, that
    // thread calls `overdue` (holding no lock of the gate's) and waits on; once per pause.
    // Set before the polling thread starts.
    void SetOverdue(std::chrono::milliseconds patience, std::function<void()> overdue);

    void Pause();
    void Resume();
    // Called by the polling thread: waits while paused; false once the gate is stopped.
    bool Enter();
    void Leave();
    void Stop();

    bool IsStopped() const;
    // How many pauses have been told overdue so far.
    int OverdueCount() const;
    int PauseCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_pauses = 0;
    std::chrono::steady_clock::time_point m_pausedSince;
    bool m_overdueTold = false;
    int m_overdueCount = 0;
    std::chrono::milliseconds m_patience {};
    std::function<void()> m_overdue;
    bool m_busy = false;
    bool m_stopped = false;
};
