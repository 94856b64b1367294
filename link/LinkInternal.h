#pragma once

#include "link/CommResult.h"
#include "link/CommandTables.h"
#include "link/LinkLayer.h"
#include "link/OwedAnswers.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// What the link layer's own files share and nothing else sees: the wake-ups of the two
// threads, the scanner's pass, the CAN ring's scan mark, the start of the receive thread,
// the loss of a channel, and the waits for a CAN answer after a request went out.
namespace link_detail {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since `since`.
inline int ElapsedMs(Clock::time_point since)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Whole milliseconds until `until`, at least 1 while it lies ahead, 0 once it has passed.
inline uint32_t MsUntil(Clock::time_point until)
{
    const auto left = until - Clock::now();
    return left <= Clock::duration::zero()
        ? 0
        : static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

int WakeFd();
// Counts every WakeReceive, so a wait that does not watch the descriptor can tell it was called.
uint64_t ReceiveWakes();
void WakeReceive();
void DrainWake();
void WaitWake(int timeoutMs);

extern std::mutex g_scanMutex;
extern std::condition_variable g_scanCond;
extern bool g_scanPending;
void WakeScanner();

void ScanOnce();
// Serial answers counted in order (see OwedAnswers.h); all under g_csSerialRing.
extern std::condition_variable g_serialAnswerCond;
// How many answers are owed on the line.
int SerialAnswersOwedLocked();
void CountSerialAnswerLocked(SerialAnswer kind, const QByteArray& text);
// Bytes pending in the ring that made no reply and then kGarbledQuietMs of quiet count as a
// garbled answer: checked before new bytes land, and by whoever waits.
void CheckSerialGarbleLocked();
void SerialBytesArrivingLocked();
// When bytes last landed in the serial ring.
Clock::time_point LastSerialBytesLocked();
// Milliseconds until pending bytes count as garbled; -1 when none are pending.
int SerialGarbleDueMsLocked();
// One pass of the scanner over the serial ring; under g_csSerialRing.
void ScanSerialLocked();
// One pass of the scanner over the USB-CAN ring; under g_csCanRing.
void ScanCanLocked();
// How far the CAN ring has been looked through for the awaited reply, under g_csCanRing:
// frames already found not to answer it are not looked at again, so a busy bus filling the
// ring costs one look per frame instead of a pass over the whole ring per frame.
struct CanScanMark {
    int read = -1; // the read index and command id the mark belongs to
    int cmdId = -1;
    int scannedTo = 0;
};
extern CanScanMark g_canScanMark;
// Woken whenever a frame lands in the USB-CAN ring; waited on under g_csCanRing.
extern std::condition_variable g_canRingCond;

void StartReceiveOnce();
// Parks the receive thread (true; returns once it is parked) or lets it go again (false);
// holds nest, and stand beside the pause of LinkPauseReceive.
void HoldReceive(bool hold);

void LoseChannel(int commType, std::atomic<int>& openFlag, const QString& reason);

// Serial, under g_csLink: writes a request (clearing the line first when nothing is owed) and
// gives its place in the answer order; COMM_OK, or the step's failure with nothing owed.
CommResult SerialWriteRequest(const QByteArray& bytes, bool collected, uint64_t* place);

// Card: receives for up to waitMs until a frame answers the node's command; frames that
// answer something else are dropped. Past a normal exchange a request of the user interface
// that waits for the line ends the wait. COMM_OK with the frame and its length, else
// COMM_CAN_TIMEOUT or COMM_CAN_RECEIVE_FAILED.
CommResult AwaitCardAnswer(int node, CommandId id, int waitMs, CanFrame* got, int* gotLength);
// USB-CAN: waits up to waitMs for a record that answers the node's command, looking from
// the ring's read index on; another node's answer to the same command is passed over.
bool AwaitUsbReply(int node, CommandId id, int waitMs, CanFrame& got);

} // namespace link_detail
