#include "link/CanInterfaceControl.h"

namespace {
QString Kbps(uint32_t bitRate)
{
    return QStringLiteral("%1 kbit/s").arg(bitRate / 1000.0);
}

// The two commands that put an interface on the bus at a bit rate, a line each, so each
// can be copied as it stands.
QString SetUpCommands(const QString& name, uint32_t bitRate)
{
    return QStringLiteral("sudo ip link set %1 type can bitrate %2\nsudo ip link set %1 up").arg(name).arg(bitRate);
}
}

CanInterfaceControl::~CanInterfaceControl() = default;

QString PrepareCanInterface(CanInterfaceControl& control, const QString& name, uint32_t bitRate,
                            const std::function<void(const QString&)>& notice)
{
    if (!control.IsUp()) {
        if (!control.SetBitRateAndStart(bitRate))
            return QStringLiteral("CAN interface %1 is down and could not be set up from here.\n"
                                  "Bring it up at %2 with:\n%3")
                .arg(name, Kbps(bitRate), SetUpCommands(name, bitRate));
        if (notice)
            notice(QStringLiteral("CAN interface %1 was down: set to %2 and brought up").arg(name, Kbps(bitRate)));
        return {};
    }
    // An interface whose rate cannot be read (no libsocketcan) is taken as it is.
    const uint32_t running = control.BitRate();
    if (running != 0 && running != bitRate)
        return QStringLiteral("CAN interface %1 runs at %2, but %3 is chosen here.\nChoose %2, or set the interface "
                              "to %3 with:\nsudo ip link set %1 down\n%4")
            .arg(name, Kbps(running), Kbps(bitRate), SetUpCommands(name, bitRate));
    if (control.IsBusOff())
        return CanBusOffText(name, running ? running : bitRate);
    return {};
}

QString CanBusOffText(const QString& name, uint32_t bitRate)
{
    return QStringLiteral("CAN interface %1 is bus-off: its controller stopped sending after too many errors.\nCheck "
                          "that every drive runs at %2 like %1 and that the line is terminated (120 ohm at both "
                          "ends); then restart it with:\nsudo ip link set %1 type can restart")
        .arg(name, Kbps(bitRate));
}
