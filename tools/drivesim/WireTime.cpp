/*
 * Converts message sizes into line time for reply delays, and rounds a due time up to a serial
 * adapter's next latency tick.
 */
#include "tools/drivesim/WireTime.h"

std::chrono::microseconds WireTime::Serial(size_t bytes, int baud)
{
    if (baud <= 0)
        return std::chrono::microseconds(0);
    // Truncated to whole microseconds: 10 bytes at 115200 baud take 868 us.
    return std::chrono::microseconds(static_cast<long long>(bytes) * 10 * 1000000 / baud);
}

std::chrono::microseconds WireTime::Can(size_t dataBytes, int kbitPerSecond, bool extended)
{
    if (kbitPerSecond <= 0)
        return std::chrono::microseconds(0);
    const long long bits = (extended ? 67 : 47) + 8 * static_cast<long long>(dataBytes);
    return std::chrono::microseconds(bits * 1000 / kbitPerSecond);
}

std::chrono::steady_clock::time_point WireTime::AdapterTick(std::chrono::steady_clock::time_point due, int latencyMs)
{
    if (latencyMs <= 0)
        return due;
    const auto tick = std::chrono::milliseconds(latencyMs);
    using Clock = std::chrono::steady_clock;
    // Rounds up to a multiple of the tick since the clock's epoch; a due time already on a tick
    // stays.
    return Clock::time_point(((due.time_since_epoch() + tick - Clock::duration(1)) / tick) * tick);
}
