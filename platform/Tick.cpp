/*
 * Millisecond ticks from the steady clock, cut to 32 bits.
 */
#include "platform/Tick.h"

#include <chrono>

uint32_t GetTickCount()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t TicksSince(uint32_t& start)
{
    const uint32_t now = GetTickCount();
    // A tick below start, as after the 32-bit count wraps, moves start to now and yields 0.
    if (now < start)
        start = now;
    return now - start;
}
