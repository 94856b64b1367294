#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// What the system lets the program see and change of one CAN network interface (a
// SocketCAN adapter). The link asks it before going on the bus, so a bit rate that differs
// from the chosen one, or a controller that is bus-off, is named instead of showing up as
// commands that time out.
class CanInterfaceControl {
public:
    virtual ~CanInterfaceControl();

    // Whether the interface is up (carrying frames).
    virtual bool IsUp() = 0;
    // The bit rate it runs at, in bit/s; 0 when that cannot be read.
    virtual uint32_t BitRate() = 0;
    // Whether its controller went bus-off and has not been restarted.
    virtual bool IsBusOff() = 0;
    // Sets the bit rate of the interface while it is down and brings it up; false when the
    // system refuses (no right to configure network interfaces, no libsocketcan).
    virtual bool SetBitRateAndStart(uint32_t bitRate) = 0;
};

// Gets the interface `name` ready to carry `bitRate` (bit/s): empty when it does, else
// what stops it, in the user's words, and on a line of its own the commands that mend it. A down interface is
// set to the rate and brought up where the system allows it, and `notice` hears of it.
QString PrepareCanInterface(CanInterfaceControl& control, const QString& name, uint32_t bitRate,
                            const std::function<void(const QString&)>& notice);

// What a controller that went bus-off means and, on a line of its own, what to check.
QString CanBusOffText(const QString& name, uint32_t bitRate);
