/*
 * Implements the adapter library's C calls on top of CAN backends. Each open (device type, device
 * index) pair maps to one Device holding its channel index, backend and start state, in a global
 * map guarded by g_mutex beside a per-pair last-error code. Every call looks the device up by key
 * and channel, acts on the backend, and on failure records a code that VCI_ReadErrInfo reads and
 * clears. A channel must be opened, initialised with VCI_InitCAN and started before transmit,
 * receive and the receive count work. Received frames are offered first to the installed receiver
 * on the receiving thread; frames it does not take stay queued for VCI_Receive.
 */
#include "link/UsbCanLibrary.h"

#include "link/CanBackend.h"
#include "link/LinkLayer.h"
#include "link/OpenError.h"

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using DeviceKey = std::pair<uint32_t, uint32_t>;

// canIndex is the only channel the device answers to. initialised is set by a successful
// VCI_InitCAN and started by VCI_StartCAN. startedAt holds the steady-clock tick count of the
// first start, and frame timestamps are measured from it. The flags are atomic because the taker
// reads them on the thread that receives frames.
struct Device {
    uint32_t canIndex = 0;
    std::shared_ptr<CanBackend> bus;
    std::atomic<bool> initialised { false };
    std::atomic<bool> started { false };
    std::atomic<Clock::rep> startedAt { 0 };
};

// One lock for both maps. An entry in g_errors stays after its device is taken out, so the code
// from a failed open can still be read.
std::mutex g_mutex;
std::map<DeviceKey, std::shared_ptr<Device>> g_devices;
std::map<DeviceKey, uint32_t> g_errors;

void SetError(DeviceKey key, uint32_t code)
{
    std::lock_guard lock(g_mutex);
    g_errors[key] = code;
}

// The open device whose channel is canIndex, or null (and the reason noted).
std::shared_ptr<Device> Channel(uint32_t devType, uint32_t devIndex, uint32_t canIndex)
{
    const DeviceKey key { devType, devIndex };
    std::lock_guard lock(g_mutex);
    const auto it = g_devices.find(key);
    // A device opened on another channel counts as not open. For example, a device opened with
    // reserved 1 answers a call for canIndex 0 with VCI_ERR_NOT_OPEN.
    if (it == g_devices.end() || it->second->canIndex != canIndex) {
        g_errors[key] = VCI_ERR_NOT_OPEN;
        return nullptr;
    }
    return it->second;
}

// Like Channel, but a device that is not started also yields null, with VCI_ERR_NOT_STARTED. A
// missing device keeps the NOT_OPEN code that Channel set.
std::shared_ptr<Device> Started(uint32_t devType, uint32_t devIndex, uint32_t canIndex)
{
    auto device = Channel(devType, devIndex, canIndex);
    if (device && !device->started) {
        SetError({ devType, devIndex }, VCI_ERR_NOT_STARTED);
        return nullptr;
    }
    return device;
}

// Writes the most significant byte first: 0x12345678 gives 12 34 56 78.
void BigEndianBytes(uint32_t value, uint8_t* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Read without the lock on each taker call. Null leaves every frame queued.
std::atomic<UsbCanReceiver> g_receiver { nullptr };

VciFrameRecord ToRecord(const Device& device, const CanMessage& msg)
{
    // startedAt stores ticks since the clock's epoch, so it is turned back into a time_point
    // before the subtraction.
    const auto since = Clock::now() - Clock::time_point(Clock::duration(device.startedAt.load()));
    VciFrameRecord rec {};
    rec.ID = msg.id;
    // Microseconds divided by 100 give 0.1 ms units. A frame 2.5 s after the start is 2500000 µs
    // and is stamped 25000.
    rec.TimeStamp = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count() / 100);
    rec.TimeFlag = 1;
    rec.RemoteFlag = msg.remote;
    rec.ExternFlag = msg.extended;
    rec.DataLen = msg.length;
    std::memcpy(rec.Data, msg.data, msg.length);
    return rec;
}

// The device's frames go to the receiver while it is started; the taker is dropped before
// the device goes, so it never outlives it.
void HandFramesToReceiver(Device* device, DeviceKey key)
{
    device->bus->SetTaker([device, key](const CanMessage& msg) {
        // Loaded once, so a concurrent UsbCanSetReceiver cannot swap it between the null test and
        // the call. The lambda returns false, leaving the frame queued, when no receiver is set,
        // the device is not started, or the receiver declines.
        const UsbCanReceiver receiver = g_receiver;
        return receiver && device->started && receiver(key.first, key.second, device->canIndex, ToRecord(*device, msg));
    });
}

void CloseBus(Device& device)
{
    // Cleared before Close, so frames that arrive while the bus closes are no longer handed to the
    // receiver.
    device.bus->SetTaker({});
    device.bus->Close();
}

// Removes the entry under the lock and returns its reference, so the caller can close the bus
// after the lock is released.
std::shared_ptr<Device> TakeDevice(DeviceKey key)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_devices.find(key);
    if (it == g_devices.end())
        return nullptr;
    auto device = std::move(it->second);
    g_devices.erase(it);
    return device;
}
}

extern "C" {

uint32_t VCI_OpenDevice(uint32_t devType, uint32_t devIndex, uint32_t reserved)
{
    const DeviceKey key { devType, devIndex };
    // A device already open under this key is taken out and closed first, so a reopen always
    // starts from a new backend.
    if (auto old = TakeDevice(key))
        CloseBus(*old);
    auto device = std::make_shared<Device>();
    device->canIndex = reserved;
    // The third argument both names the channel the device answers to and selects the backend.
    device->bus = CreateCanBackend(static_cast<int>(reserved));
    if (device->bus)
        device->bus->SetAdapterKind(CanAdapterKind::UsbCan);
    QString error;
    // A failed open leaves the key out of g_devices, so later calls for it fail with
    // VCI_ERR_NOT_OPEN.
    if (!device->bus || !device->bus->Open(&error)) {
        LinkSetOpenError(COMM_CAN_USB2, QStringLiteral("USB-CAN adapter %1: %2").arg(reserved).arg(error));
        SetError(key, VCI_ERR_OPEN);
        return 0;
    }
    // The taker is installed before the device is published. It passes nothing on until
    // VCI_StartCAN sets started.
    HandFramesToReceiver(device.get(), key);
    std::lock_guard lock(g_mutex);
    g_devices[key] = std::move(device);
    // A successful open clears any earlier error code for the key.
    g_errors[key] = VCI_ERR_NONE;
    return 1;
}

uint32_t VCI_CloseDevice(uint32_t devType, uint32_t devIndex)
{
    auto device = TakeDevice({ devType, devIndex });
    if (!device)
        return 0;
    // started is cleared before closing, so a taker call that races the close declines its frame.
    device->started = false;
    CloseBus(*device);
    return 1;
}

uint32_t VCI_SetReference(uint32_t devType, uint32_t devIndex, uint32_t canIndex, uint32_t refType, const void* data)
{
    const auto device = Channel(devType, devIndex, canIndex);
    if (!device)
        return 0;
    // Only reference type 0 with non-null data is accepted.
    if (refType != 0 || !data) {
        SetError({ devType, devIndex }, VCI_ERR_ARGUMENT);
        return 0;
    }
    uint32_t value;
    // memcpy reads the four bytes whatever the alignment of data.
    std::memcpy(&value, data, sizeof value);
    if (!device->bus->SetReference(value)) {
        SetError({ devType, devIndex }, VCI_ERR_REFERENCE);
        return 0;
    }
    return 1;
}

uint32_t VCI_InitCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex, const VciInitRecord* init)
{
    const auto device = Channel(devType, devIndex, canIndex);
    if (!device)
        return 0;
    if (!init) {
        SetError({ devType, devIndex }, VCI_ERR_ARGUMENT);
        return 0;
    }
    // The timing pair becomes bit/s. A result of 0 means no rate matches; it fails like a refusal,
    // and the message then says "no usable bit rate".
    const uint32_t bitRate = CanTimingToBitRate(init->Timing0, init->Timing1);
    QString error;
    if (bitRate == 0 || !device->bus->Configure(bitRate, &error)) {
        LinkSetOpenError(COMM_CAN_USB2, QStringLiteral("USB-CAN adapter %1: bus timing %2 %3: %4")
                .arg(canIndex).arg(init->Timing0, 2, 16, QChar(u'0')).arg(init->Timing1, 2, 16, QChar(u'0'))
                .arg(error.isEmpty() ? QStringLiteral("no usable bit rate") : error));
        SetError({ devType, devIndex }, VCI_ERR_INIT);
        return 0;
    }
    CanAcceptance acceptance;
    // The code and mask go in most-significant byte first, in the order CanAcceptance takes.
    BigEndianBytes(init->AccCode, acceptance.code);
    BigEndianBytes(init->AccMask, acceptance.mask);
    device->bus->SetAcceptance(acceptance);
    device->initialised = true;
    return 1;
}

uint32_t VCI_StartCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex)
{
    const auto device = Channel(devType, devIndex, canIndex);
    if (!device)
        return 0;
    // Used as it stands when the channel was never initialised, because Start is then not called.
    QString error = QStringLiteral("the channel was not initialised");
    if (!device->initialised || !device->bus->Start(&error)) {
        LinkSetOpenError(COMM_CAN_USB2, QStringLiteral("USB-CAN adapter %1: %2").arg(canIndex).arg(error));
        SetError({ devType, devIndex }, VCI_ERR_START);
        return 0;
    }
    // A repeated start keeps the first startedAt, so timestamps go on counting from the first
    // start.
    if (!device->started) {
        device->startedAt = Clock::now().time_since_epoch().count();
        device->started = true;
    }
    return 1;
}

uint32_t VCI_ResetCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex)
{
    // The bus keeps running; a reset only lets go of what was received.
    return VCI_ClearBuffer(devType, devIndex, canIndex);
}

uint32_t VCI_Transmit(uint32_t devType, uint32_t devIndex, uint32_t canIndex, const VciFrameRecord* frames, uint32_t count)
{
    const auto device = Started(devType, devIndex, canIndex);
    if (!device)
        return 0;
    uint32_t sent = 0;
    // A null frames pointer sends nothing and returns 0 without recording a code.
    for (; frames && sent < count; ++sent) {
        const VciFrameRecord& rec = frames[sent];
        // A record whose DataLen is over 8 stops the batch. The returned count covers only the
        // frames sent before it.
        if (rec.DataLen > 8) {
            SetError({ devType, devIndex }, VCI_ERR_ARGUMENT);
            break;
        }
        CanMessage msg;
        msg.extended = rec.ExternFlag != 0;
        msg.remote = rec.RemoteFlag != 0;
        // Masks the identifier to 11 bits for standard frames and 29 bits for extended ones:
        // standard ID 0x1234 goes out as 0x234.
        msg.id = rec.ID & (msg.extended ? 0x1FFFFFFFu : 0x7FFu);
        msg.length = rec.DataLen;
        std::memcpy(msg.data, rec.Data, rec.DataLen);
        // A refused frame also ends the loop, so sent is the number the backend accepted.
        if (!device->bus->Transmit(msg)) {
            SetError({ devType, devIndex }, VCI_ERR_TRANSMIT);
            break;
        }
    }
    return sent;
}

uint32_t VCI_Receive(uint32_t devType, uint32_t devIndex, uint32_t canIndex, VciFrameRecord* frames, uint32_t capacity, int waitMs)
{
    const auto device = Started(devType, devIndex, canIndex);
    if (!device || !frames || capacity == 0)
        return 0;
    uint32_t stored = 0;
    CanMessage msg;
    // Only the first Receive waits waitMs; the later ones poll with 0. After at least one frame,
    // the call returns as soon as the queue is empty.
    while (stored < capacity && device->bus->Receive(&msg, stored == 0 ? waitMs : 0))
        frames[stored++] = ToRecord(*device, msg);
    // Getting no frame at all records VCI_ERR_RECEIVE_TIMEOUT, even when waitMs was 0.
    if (stored == 0)
        SetError({ devType, devIndex }, VCI_ERR_RECEIVE_TIMEOUT);
    return stored;
}

uint32_t VCI_GetReceiveNum(uint32_t devType, uint32_t devIndex, uint32_t canIndex)
{
    const auto device = Started(devType, devIndex, canIndex);
    return device ? static_cast<uint32_t>(device->bus->Pending()) : 0;
}

uint32_t VCI_ClearBuffer(uint32_t devType, uint32_t devIndex, uint32_t canIndex)
{
    const auto device = Channel(devType, devIndex, canIndex);
    if (!device)
        return 0;
    device->bus->ClearReceive();
    return 1;
}

// Errors are kept per device key, so the channel index is ignored. The record is zeroed first, so
// a key with no entry reads VCI_ERR_NONE and the call still returns 1.
uint32_t VCI_ReadErrInfo(uint32_t devType, uint32_t devIndex, uint32_t, VciErrorRecord* error)
{
    if (!error)
        return 0;
    *error = VciErrorRecord {};
    std::lock_guard lock(g_mutex);
    const auto it = g_errors.find({ devType, devIndex });
    if (it != g_errors.end()) {
        error->ErrCode = it->second;
        // Reading the code clears it.
        it->second = VCI_ERR_NONE;
    }
    return 1;
}

}

void UsbCanSetReceiver(UsbCanReceiver receiver)
{
    g_receiver = receiver;
}

uint32_t UsbCanPassReceived(uint32_t devType, uint32_t devIndex, uint32_t canIndex, int waitMs,
    const std::function<bool()>& woken)
{
    const auto device = Started(devType, devIndex, canIndex);
    if (!device)
        return 0;
    // A negative waitMs means no time limit. Otherwise milliseconds become the backend's
    // microseconds: 5 becomes 5000 µs.
    const std::chrono::microseconds wait = waitMs < 0 ? CanBackend::kNoTimeLimit : std::chrono::milliseconds(waitMs);
    return static_cast<uint32_t>(device->bus->PassToTaker(wait, woken));
}

void UsbCanWakeReceivers()
{
    // The buses are copied out under the lock and woken after it is released, so WakeWaiters never
    // runs with g_mutex held. The shared_ptr copies keep each backend alive even if its device is
    // closed in the meantime.
    std::vector<std::shared_ptr<CanBackend>> buses;
    {
        std::lock_guard lock(g_mutex);
        for (const auto& [key, device] : g_devices)
            buses.push_back(device->bus);
    }
    for (const auto& bus : buses)
        bus->WakeWaiters();
}
