#include "link/LinkTransaction.h"

#include "link/CanCardLibrary.h"
#include "link/CanFrameCodec.h"
#include "link/LinkInternal.h"
#include "link/LinkLayer.h"
#include "link/OwedAnswers.h"
#include "link/SerialPort.h"
#include "link/UsbCanLibrary.h"
#include "platform/AnsiCodePage.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
using link_detail::Clock;
using link_detail::ElapsedMs;
using link_detail::MsUntil;
using std::chrono::milliseconds;

constexpr int kClearWaitMs = 100;
// A serial answer of a typical length, for the time a normal exchange takes.
constexpr int kTypicalAnswerBytes = 16;
// How often a CAN wait past a normal exchange looks whether a request waits for the line.
constexpr auto kCanYieldLook = milliseconds(2);
// How often a worker looks whether the user's request has taken the lock yet.
constexpr auto kBackgroundGiveWay = std::chrono::microseconds(200);
constexpr auto kBackgroundGiveWayAtMost = milliseconds(100);
constexpr int kCardFrameBuffer = 20;

// Microseconds until `until`, 0 once it has passed.
int64_t UsUntil(Clock::time_point until)
{
    return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count());
}

// Waits until `arrived` (called with the end of each slice) says the answer is there, up to
// waitMs from `start`. Past a normal exchange, a request that waits for the line ends the
// wait: a Stop does not wait out a lost answer.
template <class Arrived>
bool AwaitCanYielding(Clock::time_point start, int waitMs, Arrived arrived)
{
    const auto until = start + milliseconds(waitMs);
    const auto yieldAt = start + milliseconds(kCanYieldMs);
    for (;;) {
        const auto now = Clock::now();
        if (now >= until || (now >= yieldAt && g_nUserWaiting > 0))
            return false;
        if (arrived(now < yieldAt ? std::min(until, yieldAt) : std::min(until, now + kCanYieldLook)))
            return true;
    }
}

// Whether a reply frame answers this node's command.
bool AnswersRequest(const CanFrame& reply, int node, CommandId id)
{
    return CanReplyCommand(reply) == id + kReplyCommandOffset && reply.data[0] == static_cast<uint8_t>(node);
}

// A reply record that cannot take what the channel delivers, or no record at all.
bool RecordTooSmall(const void* reply, int wanted, bool can)
{
    if (wanted < 0)
        return true;
    if (wanted == 0)
        return false;
    return !reply || (can && wanted < static_cast<int>(sizeof(CanFrame)));
}

// From the write on, the time a normal exchange takes at the line's rate: the request's and
// a typical answer's wire time (ten bits a byte) and a margin.
milliseconds NormalSerialExchange(int requestBytes)
{
    const int64_t baud = std::max<int64_t>(SerialLastSettings().baud, 300);
    return milliseconds((requestBytes + kTypicalAnswerBytes) * 10 * 1000 / baud + kYieldMarginMs);
}

// Port queue first, then the ring: what the receive thread took meanwhile is in the ring and
// goes with it, so only bytes that arrive from now on can make a reply. False when the port's
// queue could not be emptied.
bool ClearSerialLine()
{
    const bool purged = SerialPurgeRx() != 0;
    LinkClearSerialReply();
    return purged;
}

bool WriteSerial(const QByteArray& bytes)
{
    const int size = static_cast<int>(bytes.size());
    return SerialWrite(bytes.constData(), size, true) == size;
}

CommResult SerialTransact(const QString& command, void* reply, int& length)
{
    if (!g_bRs232Open)
        return COMM_ERR_RS232_NOT_OPEN;
    if (RecordTooSmall(reply, length, false))
        return COMM_ERR_REPLY_TOO_SMALL;
    const QByteArray bytes = WideToAnsi(command);
    const int capacity = length;
    const bool wanted = capacity != 0;
    length = 0;
    uint64_t place = 0;
    const CommResult step = link_detail::SerialWriteRequest(bytes, wanted, &place);
    const auto written = Clock::now();
    if (step != COMM_OK) {
        if (!wanted)
            return step;
        // Nothing that comes now answers a command that was not (fully) written. Keep the
        // reply wait all the same: pollers count on it as their pace on a broken line.
        std::this_thread::sleep_for(milliseconds(kSerialReplyWaitMs));
        return COMM_RS232_TIMEOUT;
    }
    if (!wanted)
        return COMM_OK;
    QByteArray text;
    const SerialAnswer answer = AwaitSerialAnswer(place, written + milliseconds(kSerialReplyWaitMs),
        written + NormalSerialExchange(static_cast<int>(bytes.size())), &text, WriteSerial);
    if (answer != SerialAnswer::Answered)
        return COMM_RS232_TIMEOUT;
    // One byte of the record stays free for the caller's terminating zero.
    length = std::min(static_cast<int>(text.size()), capacity - 1);
    std::memcpy(reply, text.constData(), static_cast<size_t>(length));
    return COMM_OK;
}

// What both CAN channels check before an exchange: the channel is open, the record holds
// a frame, and the command encodes for the current node.
struct CanRequest {
    int node = 0;
    CanFrame frame;
    CommandId id = -1;
};

CommResult PrepareCanRequest(bool open, int type, const QString& command, const void* reply, int length,
    CanRequest& out)
{
    if (!open)
        return COMM_ERR_CAN_NOT_OPEN;
    if (RecordTooSmall(reply, length, true))
        return COMM_ERR_REPLY_TOO_SMALL;
    out.node = g_nCurNode;
    return EncodeCanCommand(command, type, out.node, &out.frame, &out.id);
}

CommResult CardTransact(const QString& command, void* reply, int& length)
{
    CanRequest prepared;
    if (const CommResult refused = PrepareCanRequest(g_bCanK8110Open, COMM_CAN_K8110, command, reply, length, prepared))
        return refused;
    const auto& [node, request, id] = prepared;
    CommResult step;
    {
        std::lock_guard again(g_csLink);
        step = LinkSendSerialOrK8110(&request, sizeof request, reply, &length, COMM_CAN_K8110);
    }
    if (length == 0 || step != COMM_OK)
        return step;
    CanFrame got;
    std::memcpy(&got, reply, sizeof got);
    return CheckCanReply(got, node, id);
}

CommResult UsbCanTransact(int type, const QString& command, void* reply, int& length)
{
    CanRequest prepared;
    if (const CommResult refused = PrepareCanRequest(g_bCanUsbOpen, type, command, reply, length, prepared))
        return refused;
    const auto& [node, request, id] = prepared;
    const bool wanted = length != 0;
    // Published before the frame goes out, with the ring emptied: nothing received before
    // the request can answer it.
    LinkExpectCanReply(id);
    const CommResult step = LinkSendControlCan(&request, sizeof request, reply, &length, type);
    if (step != COMM_OK || !wanted)
        return step;
    CanFrame got;
    if (!link_detail::AwaitUsbReply(node, id, kUsbReplyWaitMs, got))
        return COMM_CAN_TIMEOUT;
    std::memcpy(reply, &got, sizeof got);
    return COMM_OK;
}

CommResult CardExchange(const CanFrame& request, void* reply, int* length)
{
    if (request.dataLength > 8)
        return COMM_CAN_SEND_TOO_LONG;
    uint8_t out[kCardFrameBuffer] = {};
    EncodeK8110Frame(request, out);
    const int card = g_nK8110Index;
    const bool wanted = length && *length != 0;
    if (wanted) {
        // Whatever the card holds now was received before the request: not its answer.
        const auto start = Clock::now();
        while (CardFramesWaiting(card)) {
            uint8_t stale[kCardFrameBuffer];
            if (!CAN_Recv(card, stale, kCardFrameBuffer))
                return COMM_CAN_RECEIVE_FAILED;
            if (ElapsedMs(start) > kClearWaitMs)
                return COMM_CAN_RX_UNAVAILABLE;
        }
    }
    if (!CAN_Trans(card, out, kCardFrameBuffer))
        return COMM_CAN_SEND_FAILED;
    if (!wanted)
        return COMM_OK;
    // Ended by the frame's arrival, on the steady clock.
    if (!AwaitCanYielding(Clock::now(), kCardReplyWaitMs, [card](Clock::time_point until) {
            return CardFramesWaiting(card) || CAN_WaitRecvUs(card, UsUntil(until));
        })) {
        *length = 0;
        return COMM_CAN_TIMEOUT;
    }
    uint8_t in[kCardFrameBuffer] = {};
    if (!CAN_Recv(card, in, kCardFrameBuffer))
        return COMM_CAN_RECEIVE_FAILED;
    CanFrame got;
    int gotLength = 0;
    if (const CommResult decoded = DecodeK8110Frame(in, &got, &gotLength))
        return decoded;
    std::memcpy(reply, &got, sizeof got);
    *length = gotLength;
    return COMM_OK;
}
}

CommResult link_detail::AwaitCardAnswer(int node, CommandId id, int waitMs, CanFrame* got, int* gotLength)
{
    const int card = g_nK8110Index;
    const auto start = Clock::now();
    // Each frame that comes is looked at; the wait for the next one ends waitMs after the start.
    while (AwaitCanYielding(start, waitMs, [card](Clock::time_point until) {
        return CardFramesWaiting(card) || CAN_WaitRecvUs(card, UsUntil(until));
    })) {
        uint8_t in[kCardFrameBuffer] = {};
        if (!CAN_Recv(card, in, kCardFrameBuffer))
            return COMM_CAN_RECEIVE_FAILED;
        if (DecodeK8110Frame(in, got, gotLength) == COMM_OK && AnswersRequest(*got, node, id))
            return COMM_OK;
    }
    return COMM_CAN_TIMEOUT;
}

bool link_detail::AwaitUsbReply(int node, CommandId id, int waitMs, CanFrame& got)
{
    return AwaitCanYielding(Clock::now(), waitMs, [&](Clock::time_point until) {
        while (LinkWaitReply(MsUntil(until))) {
            if (LinkTakeCanReply(&got) && AnswersRequest(got, node, id))
                return true;
            LinkLookForCanReply(id);
        }
        return false;
    });
}

CommResult link_detail::SerialWriteRequest(const QByteArray& bytes, bool collected, uint64_t* place)
{
    // With nothing owed, whatever came before belongs to no request and the line is cleared
    // first; answers still owed stay, to be counted in their order.
    if (SerialLineSettled() && !ClearSerialLine())
        return COMM_RS232_RX_UNAVAILABLE;
    *place = SerialRequestGoingOut(bytes, collected);
    if (WriteSerial(bytes))
        return COMM_OK;
    SerialRequestNotWritten(*place);
    return COMM_RS232_SEND_FAILED;
}

std::atomic<int> g_nLinkWaiting { 0 };
std::atomic<int> g_nUserWaiting { 0 };

std::unique_lock<std::recursive_mutex> LinkLockAsWaiter()
{
    const QCoreApplication* app = QCoreApplication::instance();
    const bool user = app && QThread::currentThread() == app->thread();
    ++g_nLinkWaiting;
    if (user) {
        ++g_nUserWaiting;
        // A waiting exchange may let this one go first. Its look at the count and its wait
        // are one step under the ring's lock: taken here, the wake-up cannot fall between them.
        { std::lock_guard ring(g_csSerialRing); }
        link_detail::g_serialAnswerCond.notify_all();
    } else {
        // A worker that takes the lock round after round would win it again and again over
        // the user's request: it waits until that request has the lock (bounded, should the
        // worker already hold the lock it asks for again).
        for (const auto end = Clock::now() + kBackgroundGiveWayAtMost; g_nUserWaiting > 0 && Clock::now() < end;)
            std::this_thread::sleep_for(kBackgroundGiveWay);
    }
    std::unique_lock lock(g_csLink);
    --g_nLinkWaiting;
    if (user)
        --g_nUserWaiting;
    return lock;
}

CommResult LinkTransactLocked(QString command, void* reply, int* length)
{
    const auto lock = LinkLockAsWaiter();
    return LinkTransact(std::move(command), reply, length);
}

CommResult LinkTransact(QString command, void* reply, int* length)
{
    int len = length ? *length : 0;
    // A reply record never carries anything from an earlier exchange.
    if (reply && len > 0)
        std::memset(reply, 0, static_cast<size_t>(len));
    const int type = g_nComType;
    CommResult result;
    if (type == COMM_RS232)
        result = SerialTransact(command, reply, len);
    else if (type == COMM_CAN_K8110)
        result = CardTransact(command, reply, len);
    else if (IsUsbCanType(type))
        result = UsbCanTransact(type, command, reply, len);
    else
        result = COMM_ERR_UNKNOWN_CHANNEL;
    if (length)
        *length = len;
    return result;
}

CommResult LinkSendSerialOrK8110(const void* request, int requestLength, void* reply, int* length, int channelType)
{
    if (channelType == COMM_RS232) {
        if (!ClearSerialLine())
            return COMM_RS232_RX_UNAVAILABLE;
        return WriteSerial(QByteArray::fromRawData(static_cast<const char*>(request), requestLength))
            ? COMM_OK
            : COMM_RS232_SEND_FAILED;
    }
    if (channelType == COMM_CAN_K8110) {
        if (!request || requestLength < static_cast<int>(sizeof(CanFrame)))
            return COMM_CAN_SEND_TOO_LONG;
        CanFrame frame;
        std::memcpy(&frame, request, sizeof frame);
        return CardExchange(frame, reply, length);
    }
    return COMM_NO_SUCH_CHANNEL;
}

CommResult LinkSendControlCan(const void* request, int requestLength, void*, int* length, int channelType)
{
    if (!request || requestLength < static_cast<int>(sizeof(CanFrame)))
        return COMM_CAN_SEND_TOO_LONG;
    CanFrame frame;
    std::memcpy(&frame, request, sizeof frame);
    if (frame.dataLength > 8)
        return COMM_CAN_SEND_TOO_LONG;
    const VciFrameRecord rec = ToVciFrame(frame);
    const auto devType = static_cast<uint32_t>(g_nVciDevType.load());
    const auto device = static_cast<uint32_t>(g_nVciDevIndex.load());
    const auto can = static_cast<uint32_t>(g_nVciCanIndex.load());
    if (length && *length != 0) {
        const auto start = Clock::now();
        if (channelType == COMM_CAN_USB2 || channelType == COMM_CAN_USB1) {
            while (VCI_GetReceiveNum(devType, device, can) > 0) {
                if (VCI_ClearBuffer(devType, device, can))
                    break;
                if (ElapsedMs(start) > kClearWaitMs)
                    return COMM_CAN_RX_UNAVAILABLE;
            }
        } else if (!VCI_ClearBuffer(devType, device, can) && ElapsedMs(start) > kClearWaitMs) {
            return COMM_CAN_RX_UNAVAILABLE;
        }
    }
    if (VCI_Transmit(devType, device, can, &rec, 1) == 0) {
        VciErrorRecord error {};
        VCI_ReadErrInfo(devType, device, can, &error);
        return COMM_CAN_SEND_FAILED;
    }
    return COMM_OK;
}
