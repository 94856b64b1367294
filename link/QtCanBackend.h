#pragma once

#include "link/CanBackend.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class QCanBusDevice;

// What keeps a SocketCAN interface (known to the system's network folder netDir, normally
// /sys/class/net) from carrying frames at bitRate (bit/s): missing, down where the program
// may not set it up, running at another rate, bus-off; with the commands that mend it.
// Empty when it is ready; a down interface that the program set up itself is then up at
// bitRate, and `notice` has heard of it.
QString SocketCanInterfaceProblem(const QString& interfaceName, uint32_t bitRate,
                                  const std::function<void(const QString&)>& notice,
                                  const QString& netDir = QStringLiteral("/sys/class/net"));

// A channel on a Qt Serial Bus plugin (socketcan on a real adapter, virtualcan in tests).
// Every device lives on one bus thread with its own event loop, shared by all channels and
// kept until the process ends: the virtualcan plugin hosts its bus server on the thread of
// the first device it opens, so that thread has to outlive every device.
class QtCanBackend : public CanBackend {
public:
    QtCanBackend(QString plugin, QString interfaceName);
    ~QtCanBackend() override;

    bool Open(QString* error) override;
    bool Configure(uint32_t bitRate, QString* error) override;
    bool Start(QString* error) override;
    bool Transmit(const CanMessage& msg) override;
    void Close() override;

private:
    void TakeFrames();
    // On the bus thread: an error frame's flags (QCanBusFrame::FrameErrors); a controller
    // that went bus-off is named once, until it is restarted or started again.
    void NoteErrors(int errors);
    // On the bus thread: the device fell off the bus; reported once unless it was asked to.
    void LeftTheBus();
    void Disconnect();
    // Waits until the device is connected (true) or has fallen back to unconnected.
    bool WaitConnected(int timeoutMs);
    bool WaitUnconnected(int timeoutMs);

    const QString m_plugin;
    const QString m_interface;
    QCanBusDevice* m_device = nullptr; // created, used and deleted on the bus thread only
    uint32_t m_bitRate = 0;
    std::atomic<uint32_t> m_runningBitRate { 0 };
    bool m_busOff = false; // bus thread only

    std::mutex m_stateMutex;
    std::condition_variable m_stateCond;
    int m_state = 0; // QCanBusDevice::CanBusDeviceState, as last reported
    bool m_onBus = false; // started and not since asked off the bus
};
