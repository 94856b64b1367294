/*
 * Keeps a mutex-guarded queue of received CAN frames for each backend. Deliver filters each frame
 * through the acceptance code and mask. A frame that is due now and finds the queue empty goes
 * straight to the taker; any other frame is queued with a due time, and the oldest is dropped past
 * the limit. Receive, WaitPending and PassToTaker wait on one condition variable for the first due
 * frame. ShutQueue marks the queue shut, empties it and wakes them, and OpenQueue reopens it.
 * Process-wide handlers for lost links and notices, and a backend factory, each sit behind their
 * own mutex.
 */
#include "link/CanBackend.h"

#include "link/QtCanBackend.h"
#include "platform/Locked.h"
#include "platform/Profile.h"

#include <QtGlobal>
#include <algorithm>

namespace {
// A controller keeps only so many frames; beyond that the oldest are lost, as in an overrun.
constexpr size_t kQueueLimit = 65536;

std::mutex g_factoryMutex;
CanBackendFactory g_factory;
std::mutex g_lostMutex;
CanLostHandler g_lostHandler;
std::mutex g_noticeMutex;
CanNoticeHandler g_noticeHandler;

// A non-empty environment variable wins over the profile key under "CanBackend/". An empty result
// leaves the choice to the caller's default.
QString Setting(const char* env, const QString& key)
{
    const QString fromEnv = qEnvironmentVariable(env);
    if (!fromEnv.isEmpty())
        return fromEnv;
    return OpenProfile()->value(QStringLiteral("CanBackend/") + key).toString();
}
}

// Packs the identifier left-aligned, top bits first: 11 bits in 2 bytes (id 0x123 gives 0x24,
// 0x60) or 29 bits in 4. It returns the byte count, and image needs 4 bytes in the extended form.
int CanIdentifierImage(uint32_t id, bool extended, uint8_t* image)
{
    if (extended) {
        image[0] = static_cast<uint8_t>(id >> 21);
        image[1] = static_cast<uint8_t>(id >> 13);
        image[2] = static_cast<uint8_t>(id >> 5);
        image[3] = static_cast<uint8_t>((id & 0x1F) << 3);
        return 4;
    }
    image[0] = static_cast<uint8_t>(id >> 3);
    image[1] = static_cast<uint8_t>((id & 0x07) << 5);
    return 2;
}

// Inverse of CanIdentifierImage. The low bits of the last byte are ignored.
uint32_t CanIdentifierFromImage(const uint8_t* image, bool extended)
{
    if (extended)
        return (uint32_t(image[0]) << 21) | (uint32_t(image[1]) << 13) | (uint32_t(image[2]) << 5) | (image[3] >> 3);
    return (uint32_t(image[0]) << 3) | (image[1] >> 5);
}

// A set mask bit means the bit is not compared, and the unused low bits never are. Standard frames
// also compare their first two data bytes, taking 0 for a missing byte. The remote flag sits at
// 0x10 of byte 1 for standard frames and at 0x04 of byte 3 for extended ones.
bool CanAcceptance::Accepts(const CanMessage& msg) const
{
    uint8_t image[4];
    uint8_t unused[4] = { 0, 0, 0, 0 };
    CanIdentifierImage(msg.id, msg.extended, image);
    if (msg.extended) {
        image[3] |= msg.remote ? 0x04 : 0;
        unused[3] = 0x03;
    } else {
        image[1] |= msg.remote ? 0x10 : 0;
        image[2] = msg.length > 0 ? msg.data[0] : 0;
        image[3] = msg.length > 1 ? msg.data[1] : 0;
        unused[1] = 0x0F;
    }
    for (int i = 0; i < 4; ++i) {
        const uint8_t care = static_cast<uint8_t>(~(mask[i] | unused[i]));
        if ((image[i] ^ code[i]) & care)
            return false;
    }
    return true;
}

// Divides 16000000 by twice (low six bits of btr0 plus one), times one plus each of the two btr1
// fields plus one. For example, btr0 0x00 and btr1 0x1C give 16000000 / (2 * 16) = 500000. Rates
// outside 5000..1000000 yield 0.
uint32_t CanTimingToBitRate(uint8_t btr0, uint8_t btr1)
{
    const uint32_t prescale = 2u * ((btr0 & 0x3Fu) + 1u);
    const uint32_t quanta = 1u + ((btr1 & 0x0Fu) + 1u) + (((btr1 >> 4) & 0x07u) + 1u);
    const uint32_t rate = 16000000u / (prescale * quanta);
    return (rate >= 5000 && rate <= 1000000) ? rate : 0;
}

CanBackend::~CanBackend() = default;

bool CanBackend::SetReference(uint32_t)
{
    return true;
}

// A frame that arrives while shut, or that the acceptance rejects, is dropped without notice. The
// notify happens after the lock is released.
void CanBackend::Deliver(const CanMessage& msg, int delayMs)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_shut || !m_acceptance.Accepts(msg))
            return;
        // Only behind an empty queue, so no frame overtakes one that came before it.
        if (delayMs <= 0 && m_queue.empty() && m_taker && m_taker(msg))
            return;
        if (m_queue.size() >= kQueueLimit)
            m_queue.pop_front();
        // A delay of zero or less makes the frame due at once.
        m_queue.push_back({ msg, Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)) });
    }
    m_cond.notify_all();
}

// Takes the first due frame in arrival order, so an earlier frame that is still delayed does not
// hold back later due ones.
int CanBackend::FirstDue(Clock::time_point now) const
{
    for (size_t i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].due <= now)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the index of a due frame, or -1 when shut, when woken() is true, or when the deadline
// passes with nothing due.
int CanBackend::WaitFirstDue(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
    const std::function<bool()>& woken)
{
    for (;;) {
        if (m_shut || (woken && woken()))
            return -1;
        const auto now = Clock::now();
        const int due = FirstDue(now);
        if (due >= 0 || now >= deadline)
            return due;
        // Wake for the earliest delayed frame as well as for the deadline.
        auto until = deadline;
        for (const Queued& q : m_queue)
            until = std::min(until, q.due);
        // An untimed wait happens only with an unlimited deadline and an empty queue.
        if (until == Clock::time_point::max())
            m_cond.wait(lock);
        else
            m_cond.wait_until(lock, until);
    }
}

bool CanBackend::Receive(CanMessage* out, int waitMs)
{
    // A wait of zero or less looks once and does not block.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    std::unique_lock lock(m_mutex);
    const int due = WaitFirstDue(lock, deadline);
    if (due < 0)
        return false;
    *out = m_queue[due].msg;
    m_queue.erase(m_queue.begin() + due);
    return true;
}

bool CanBackend::WaitPending(std::chrono::microseconds wait)
{
    const auto deadline = Clock::now() + std::max(wait, std::chrono::microseconds::zero());
    std::unique_lock lock(m_mutex);
    return WaitFirstDue(lock, deadline) >= 0;
}

void CanBackend::SetTaker(Taker taker)
{
    std::lock_guard lock(m_mutex);
    m_taker = std::move(taker);
}

// A negative wait means no deadline. After the first frame, only frames already due are passed on.
// The loop stops at the first frame the taker refuses, which stays queued. The taker runs while
// m_mutex is held.
int CanBackend::PassToTaker(std::chrono::microseconds wait, const std::function<bool()>& woken)
{
    const auto deadline = wait < std::chrono::microseconds::zero()
        ? Clock::time_point::max() : Clock::now() + wait;
    std::unique_lock lock(m_mutex);
    int taken = 0;
    for (int due = WaitFirstDue(lock, deadline, woken); due >= 0 && m_taker && m_taker(m_queue[due].msg);
         due = FirstDue(Clock::now())) {
        m_queue.erase(m_queue.begin() + due);
        ++taken;
    }
    return taken;
}

// Delayed frames that are not yet due are not counted.
int CanBackend::Pending()
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    return static_cast<int>(std::count_if(m_queue.begin(), m_queue.end(),
                                          [now](const Queued& q) { return q.due <= now; }));
}

void CanBackend::ClearReceive()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void CanBackend::SetAcceptance(const CanAcceptance& acceptance)
{
    std::lock_guard lock(m_mutex);
    m_acceptance = acceptance;
}

void CanBackend::WakeWaiters()
{
    // Under the lock, so a waiter that has just found its test false is already waiting.
    ChangeAndNotifyAll(m_mutex, m_cond, [] {});
}

void CanBackend::ShutQueue()
{
    ChangeAndNotifyAll(m_mutex, m_cond, [this] {
        m_shut = true;
        m_queue.clear();
    });
}

// The handler runs while g_lostMutex is held, so it must not call SetCanLostHandler.
void CanBackend::ReportLost(const QString& reason)
{
    std::lock_guard lock(g_lostMutex);
    if (g_lostHandler)
        g_lostHandler(m_kind, reason);
}

void SetCanLostHandler(CanLostHandler handler)
{
    std::lock_guard lock(g_lostMutex);
    g_lostHandler = std::move(handler);
}

void CanBackend::ReportNotice(const QString& text)
{
    std::lock_guard lock(g_noticeMutex);
    if (g_noticeHandler)
        g_noticeHandler(text);
}

void SetCanNoticeHandler(CanNoticeHandler handler)
{
    std::lock_guard lock(g_noticeMutex);
    g_noticeHandler = std::move(handler);
}

// Defaults are plugin socketcan and interface "can%1". A "%1" in the interface name takes the
// channel, so channel 0 gives can0.
CanBackendChoice ChooseCanBackend(int channel)
{
    CanBackendChoice choice;
    choice.plugin = Setting("VELQUARIN_CAN_PLUGIN", QStringLiteral("Plugin"));
    if (choice.plugin.isEmpty())
        choice.plugin = QStringLiteral("socketcan");
    choice.interfaceName = Setting("VELQUARIN_CAN_INTERFACE", QStringLiteral("Interface"));
    if (choice.interfaceName.isEmpty())
        choice.interfaceName = QStringLiteral("can%1");
    if (choice.interfaceName.contains(QStringLiteral("%1")))
        choice.interfaceName = choice.interfaceName.arg(channel);
    return choice;
}

void SetCanBackendFactory(CanBackendFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

// The factory is copied under the lock and called outside it.
std::shared_ptr<CanBackend> CreateCanBackend(int channel)
{
    CanBackendFactory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        factory = g_factory;
    }
    if (factory)
        return factory(channel);
    const CanBackendChoice choice = ChooseCanBackend(channel);
    return std::make_shared<QtCanBackend>(choice.plugin, choice.interfaceName);
}

// Reopening does not restore the frames that ShutQueue cleared.
void CanBackend::OpenQueue()
{
    std::lock_guard lock(m_mutex);
    m_shut = false;
}
