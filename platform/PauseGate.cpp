/*
 * Implements PauseGate with one mutex and one condition variable shared by the pausing threads and
 * the polling thread. m_pauses counts nested pauses, m_busy marks work between Enter and Leave,
 * and m_stopped opens every wait. Each change is made under the mutex, and changes made through
 * ChangeAndNotifyAll wake all waiters.
 */
#include "platform/PauseGate.h"

#include "platform/Locked.h"

void PauseGate::SetOverdue(std::chrono::milliseconds patience, std::function<void()> overdue)
{
    std::lock_guard lock(m_mutex);
    m_patience = patience;
    m_overdue = std::move(overdue);
}

void PauseGate::Pause()
{
    std::unique_lock lock(m_mutex);
    // Only the outermost pause starts the clock and re-arms the overdue call.
    if (m_pauses++ == 0) {
        m_pausedSince = std::chrono::steady_clock::now();
        m_overdueTold = false;
    }
    m_cond.wait(lock, [this] { return !m_busy || m_stopped; });
}

void PauseGate::Resume()
{
    ChangeAndNotifyAll(m_mutex, m_cond, [this] {
        // A Resume without a matching Pause leaves the count at zero.
        if (m_pauses > 0)
            --m_pauses;
    });
}

bool PauseGate::Enter()
{
    std::unique_lock lock(m_mutex);
    const auto open = [this] { return m_pauses == 0 || m_stopped; };
    while (!open()) {
        // With no callback, or once this pause was told overdue, the thread waits plainly.
        if (!m_overdue || m_overdueTold) {
            m_cond.wait(lock);
            continue;
        }
        // With a patience of 500 ms, the thread waits until 500 ms after the pause began; if the
        // gate is still closed then, it calls overdue once.
        if (m_cond.wait_until(lock, m_pausedSince + m_patience, open))
            break;
        m_overdueTold = true;
        ++m_overdueCount;
        const std::function<void()> overdue = m_overdue;
        // The callback runs unlocked, so it may call Resume or Stop on this gate.
        lock.unlock();
        overdue();
        lock.lock();
    }
    if (m_stopped)
        return false;
    m_busy = true;
    return true;
}

void PauseGate::Leave()
{
    ChangeAndNotifyAll(m_mutex, m_cond, [this] { m_busy = false; });
}

void PauseGate::Stop()
{
    ChangeAndNotifyAll(m_mutex, m_cond, [this] { m_stopped = true; });
}

bool PauseGate::IsStopped() const
{
    return ReadLocked(m_mutex, m_stopped);
}

int PauseGate::PauseCount() const
{
    return ReadLocked(m_mutex, m_pauses);
}

int PauseGate::OverdueCount() const
{
    return ReadLocked(m_mutex, m_overdueCount);
}
