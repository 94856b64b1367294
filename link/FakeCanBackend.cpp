/*
 * An in-process CAN bus for tests that stands behind the CanBackend hooks. Every hook takes
 * m_mutex, writes its name to the call log through Note and is admitted or refused according to
 * the refuse flags and the open and running states. A test must call Open before Configure,
 * SetReference or Start, and Start before Transmit, or before frames from the far side get
 * through. Transmit records each frame and hands it to the responder outside the lock. Each
 * answer, like each injected frame, passes FromFarSide's running check and drop count before
 * Deliver. Start first runs the interface check on a copy of the interface state and writes the
 * result back.
 */
#include "link/FakeCanBackend.h"

#include "link/CanInterfaceControl.h"

namespace {
// The fake's interface as the check sees it; what the check sets up is taken back after.
class InterfaceSnapshot : public CanInterfaceControl {
public:
    uint32_t bitRate = 0;
    bool up = false;
    bool mayConfigure = false;
    bool busOff = false;

    bool IsUp() override { return up; }
    uint32_t BitRate() override { return bitRate; }
    bool IsBusOff() override { return busOff; }
    // Refused unless the interface may be configured; a success sets the rate and marks the
    // interface up, and CheckInterface copies both back into the fake.
    bool SetBitRateAndStart(uint32_t rate) override
    {
        if (!mayConfigure)
            return false;
        bitRate = rate;
        up = true;
        return true;
    }
};
}

// Logs every call, refused ones included; callers already hold m_mutex.
void FakeCanBackend::Note(const char* call)
{
    m_calls.emplace_back(call);
}

// The error text is written only when the step is refused and a pointer was given; the return
// value is true when the step goes on.
bool FakeCanBackend::Admit(const char* call, bool refused, QString* error, const QString& why)
{
    Note(call);
    if (refused && error)
        *error = why;
    return !refused;
}

bool FakeCanBackend::Open(QString* error)
{
    std::lock_guard lock(m_mutex);
    if (!Admit("Open", m_refuseOpen, error, QStringLiteral("fake bus refuses to open")))
        return false;
    m_open = true;
    OpenQueue();
    return true;
}

// Fails without error text when refused or before Open; the value is kept only on success.
bool FakeCanBackend::SetReference(uint32_t value)
{
    std::lock_guard lock(m_mutex);
    Note("SetReference");
    if (m_refuseReference || !m_open)
        return false;
    m_reference = value;
    return true;
}

bool FakeCanBackend::Configure(uint32_t bitRate, QString* error)
{
    std::lock_guard lock(m_mutex);
    if (!Admit("Configure", m_refuseConfigure || !m_open, error, QStringLiteral("fake bus refuses the configuration")))
        return false;
    m_bitRate = bitRate;
    return true;
}

bool FakeCanBackend::Start(QString* error)
{
    // Runs before the lock is taken because CheckInterface locks m_mutex itself, and a std::mutex
    // taken twice on one thread deadlocks; the interface's own problem text wins over the generic
    // refusal.
    const QString problem = CheckInterface();
    std::lock_guard lock(m_mutex);
    if (!Admit("Start", !problem.isEmpty() || m_refuseStart || !m_open, error,
            problem.isEmpty() ? QStringLiteral("fake bus refuses to start") : problem))
        return false;
    m_running = true;
    return true;
}

// Order matters: refusal or a stopped bus gives false, a dropped frame gives true without being
// recorded, otherwise the frame is recorded and answered. For example, after DropTransmits(2)
// three transmits all return true, but only the third is recorded and answered.
bool FakeCanBackend::Transmit(const CanMessage& msg)
{
    Responder responder;
    int delay = 0;
    {
        std::lock_guard lock(m_mutex);
        Note("Transmit");
        if (m_refuseTransmit || !m_running)
            return false;
        if (m_dropTransmits > 0) {
            --m_dropTransmits;
            return true;
        }
        m_transmitted.push_back(msg);
        // Copied so the responder runs outside the lock and may call back into Inject or
        // Transmitted without deadlocking.
        responder = m_responder;
        delay = m_receiveDelayMs;
    }
    if (responder) {
        // Each answer goes through FromFarSide, so the drop count and the running check apply to
        // answers as well.
        for (const CanMessage& answer : responder(msg))
            FromFarSide(answer, delay);
    }
    return true;
}

void FakeCanBackend::Close()
{
    {
        std::lock_guard lock(m_mutex);
        Note("Close");
        m_open = false;
        m_running = false;
    }
    ShutQueue();
}

// Frames are lost while the bus is not running or while a drop count remains; Deliver is called
// after the lock is released.
void FakeCanBackend::FromFarSide(const CanMessage& msg, int delayMs)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        if (m_dropReceives > 0) {
            --m_dropReceives;
            return;
        }
    }
    Deliver(msg, delayMs);
}

template <typename T>
void FakeCanBackend::Set(T FakeCanBackend::*member, T value)
{
    std::lock_guard lock(m_mutex);
    this->*member = std::move(value);
}

// Returns a copy taken under the lock, so Transmitted and Calls give a snapshot that later traffic
// does not change.
template <typename T>
T FakeCanBackend::Get(T FakeCanBackend::*member) const
{
    std::lock_guard lock(m_mutex);
    return this->*member;
}

void FakeCanBackend::RefuseOpen(bool refuse) { Set(&FakeCanBackend::m_refuseOpen, refuse); }
void FakeCanBackend::RefuseReference(bool refuse) { Set(&FakeCanBackend::m_refuseReference, refuse); }
void FakeCanBackend::RefuseConfigure(bool refuse) { Set(&FakeCanBackend::m_refuseConfigure, refuse); }
void FakeCanBackend::RefuseStart(bool refuse) { Set(&FakeCanBackend::m_refuseStart, refuse); }
void FakeCanBackend::RefuseTransmit(bool refuse) { Set(&FakeCanBackend::m_refuseTransmit, refuse); }
// Replaces any remaining count instead of adding to it.
void FakeCanBackend::DropTransmits(int count) { Set(&FakeCanBackend::m_dropTransmits, count); }
void FakeCanBackend::DropReceives(int count) { Set(&FakeCanBackend::m_dropReceives, count); }
void FakeCanBackend::SetReceiveDelay(int delayMs) { Set(&FakeCanBackend::m_receiveDelayMs, delayMs); }

void FakeCanBackend::Inject(const CanMessage& msg, int delayMs)
{
    // The per-call delay adds to the receive delay: SetReceiveDelay(20) and Inject(msg, 5) deliver
    // after 25 ms, while responder answers get only the 20.
    FromFarSide(msg, Get(&FakeCanBackend::m_receiveDelayMs) + delayMs);
}

void FakeCanBackend::SetResponder(Responder responder) { Set(&FakeCanBackend::m_responder, std::move(responder)); }

std::vector<CanMessage> FakeCanBackend::Transmitted() const { return Get(&FakeCanBackend::m_transmitted); }

std::vector<std::string> FakeCanBackend::Calls() const { return Get(&FakeCanBackend::m_calls); }

uint32_t FakeCanBackend::Reference() const { return Get(&FakeCanBackend::m_reference); }

uint32_t FakeCanBackend::BitRate() const { return Get(&FakeCanBackend::m_bitRate); }

bool FakeCanBackend::Running() const { return Get(&FakeCanBackend::m_running); }

void FakeCanBackend::SetInterface(const QString& name, uint32_t bitRate, bool up, bool mayConfigure)
{
    std::lock_guard lock(m_mutex);
    m_interface = name;
    m_interfaceBitRate = bitRate;
    m_interfaceUp = up;
    m_mayConfigure = mayConfigure;
}

void FakeCanBackend::GoBusOff()
{
    Set(&FakeCanBackend::m_busOff, true);
    // m_busOff is only ever set here, so every later Start's check finds the controller bus-off;
    // each Get locks on its own, and the notice goes out with no lock held.
    ReportNotice(CanBusOffText(Get(&FakeCanBackend::m_interface), Get(&FakeCanBackend::m_bitRate)));
}

uint32_t FakeCanBackend::InterfaceBitRate() const { return Get(&FakeCanBackend::m_interfaceBitRate); }

QString FakeCanBackend::CheckInterface()
{
    InterfaceSnapshot snapshot;
    QString name;
    uint32_t wanted;
    {
        std::lock_guard lock(m_mutex);
        // Without an interface the check passes and Start goes on.
        if (m_interface.isEmpty())
            return {};
        name = m_interface;
        // The rate wanted is whatever Configure last stored, 0 if it was never called.
        wanted = m_bitRate;
        snapshot.bitRate = m_interfaceBitRate;
        snapshot.up = m_interfaceUp;
        snapshot.mayConfigure = m_mayConfigure;
        snapshot.busOff = m_busOff;
    }
    // Outside the lock: the notice handler may be anyone's.
    const QString problem = PrepareCanInterface(snapshot, name, wanted, ReportNotice);
    // Only the rate and the up state can change in the snapshot, so only they are written back; a
    // later Start then finds the interface already set up.
    std::lock_guard lock(m_mutex);
    m_interfaceBitRate = snapshot.bitRate;
    m_interfaceUp = snapshot.up;
    return problem;
}
