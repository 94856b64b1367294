#pragma once

#include <atomic>

// The channel kind in use (g_nComType): an atomic int that wakes the link's receive thread
// when it changes, since that thread sleeps on the channel of the kind it last saw.
class CommTypeVar {
public:
    constexpr explicit CommTypeVar(int value)
        : m_value(value)
    {
    }
    CommTypeVar(const CommTypeVar&) = delete;
    CommTypeVar& operator=(const CommTypeVar&) = delete;

    operator int() const { return m_value.load(); }
    int load() const { return m_value.load(); }
    CommTypeVar& operator=(int value)
    {
        exchange(value);
        return *this;
    }
    int exchange(int value);

private:
    std::atomic<int> m_value;
};
