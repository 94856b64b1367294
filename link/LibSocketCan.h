#pragma once

#include "link/CanInterfaceControl.h"

// A SocketCAN interface as the system shows it: up or down from the network folder
// (normally /sys/class/net), bit rate and controller state through libsocketcan, which is
// loaded when first needed. Without the library the rate reads 0 (unknown) and nothing can
// be set, so the program still starts and runs without it.
class LibSocketCan : public CanInterfaceControl {
public:
    explicit LibSocketCan(QString name, QString netDir = QStringLiteral("/sys/class/net"));

    // Whether the network folder knows the interface at all.
    bool Exists() const;
    bool IsUp() override;
    uint32_t BitRate() override;
    bool IsBusOff() override;
    bool SetBitRateAndStart(uint32_t bitRate) override;

private:
    // The interface's flags file in the network folder.
    QString FlagsPath() const;

    const QString m_name;
    const QString m_netDir;
};
