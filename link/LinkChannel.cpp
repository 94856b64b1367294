/*
 * Opens, resets and closes the three channel families (serial port, CAN card, USB-CAN adapter) and
 * records the outcome in the link globals and the per-family open-error text. CAN records are
 * checked against the bit-rate table before any device is touched. Answers owed by the old channel
 * are then forgotten. Serial and USB-CAN opens start or wake the receive thread, while a card open
 * does not. LoseChannel reports the loss of an open channel to the registered handler once.
 */
#include "link/LinkLayer.h"
#include "link/LinkInternal.h"
#include "link/OwedAnswers.h"
#include "link/OpenError.h"
#include "link/SerialPort.h"

#include <QtGlobal>
#include <cstring>
#include <iterator>

using namespace link_detail;

namespace {
K8110InitRecord CardInitRecord(const CanSettings& settings)
{
    K8110InitRecord init;
    // Copies the 11 bytes from BTR0 on, which relies on the packed layout the header asserts.
    std::memcpy(&init, reinterpret_cast<const uint8_t*>(&settings) + offsetof(CanSettings, BTR0), sizeof init);
    return init;
}

bool KnownTimingOrSay(int commType, const CanSettings& settings)
{
    if (CanTimingIsKnown(settings.BTR0, settings.BTR1))
        return true;
    // Each timing byte is padded to two hex digits, so a BTR0 of 3 prints as 03.
    LinkSetOpenError(commType, QStringLiteral("CAN bus timing %1 %2 is not one of the known bit rates")
            .arg(settings.BTR0, 2, 16, QChar(u'0')).arg(settings.BTR1, 2, 16, QChar(u'0')).toUpper());
    return false;
}

int OpenUsbCan(const CanSettings& settings)
{
    const uint32_t type = static_cast<uint32_t>(g_nVciDevType.load());
    const uint32_t device = static_cast<uint32_t>(g_nVciDevIndex.load());
    const uint32_t can = settings.deviceNumber;
    const int rateIndex = g_nUsbEuRateIndex;
    // The index is checked before the adapter is opened, so an index outside the table touches no
    // hardware.
    if (rateIndex < 0 || rateIndex >= static_cast<int>(std::size(UsbEuReferenceTable))) {
        LinkSetOpenError(COMM_CAN_USB2, QStringLiteral("USB-CAN reference index %1 is outside the table").arg(rateIndex));
        return 0;
    }
    VciErrorRecord error {};
    if (VCI_OpenDevice(type, device, can) != 1) {
        VCI_ReadErrInfo(type, device, can, &error);
        return 0;
    }
    const uint32_t reference = UsbEuReferenceTable[rateIndex];
    // A refused reference word closes the device again before failing.
    if (VCI_SetReference(type, device, can, 0, &reference) != 1) {
        LinkSetOpenError(COMM_CAN_USB2, QStringLiteral("USB-CAN adapter %1 refuses its reference word").arg(can));
        VCI_CloseDevice(type, device);
        return 0;
    }
    const VciInitRecord init = UsbCanInitRecord(settings);
    if (VCI_InitCAN(type, device, can, &init) != 1) {
        VCI_ReadErrInfo(type, device, can, &error);
        VCI_CloseDevice(type, device);
        return 0;
    }
    if (VCI_StartCAN(type, device, can) == 0) {
        VCI_ReadErrInfo(type, device, can, &error);
        return 0;
    }
    // The CAN index is remembered for later calls, and a successful open clears the family's
    // open-error text.
    g_nVciCanIndex = static_cast<int>(can);
    LinkSetOpenError(COMM_CAN_USB2, QString());
    return 1;
}

// The link's record of the card after an open or reset that did (or did not) initialise it.
int CardInitialised(int index, bool initialised)
{
    // A failed initialisation clears the ready flag but keeps the previously recorded card index.
    if (!initialised) {
        g_bK8110CardReady = 0;
        return 0;
    }
    g_nK8110Index = index;
    g_bK8110CardReady = 1;
    LinkSetOpenError(COMM_CAN_K8110, QString());
    return 1;
}

std::mutex g_lostMutex;
// Guarded by g_lostMutex; LinkSetChannelLostHandler takes the same lock, so a replacement waits
// for a running call to finish.
ChannelLostHandler g_lostHandler;
} // namespace

namespace link_detail {
// The family behind openFlag counts as closed from now on; the handler hears of it once.
void LoseChannel(int commType, std::atomic<int>& openFlag, const QString& reason)
{
    // The exchange lets only the caller that finds the flag nonzero report: when two threads both
    // see a hang-up, one warns and calls the handler, and the other returns here.
    if (!openFlag.exchange(0))
        return;
    qWarning("%s", qPrintable(reason));
    std::lock_guard lock(g_lostMutex);
    if (g_lostHandler)
        g_lostHandler(commType, reason);
}
} // namespace link_detail

// The same values the globals start with in LinkGlobals.cpp.
void CanInitDefaults()
{
    g_nK8110Index = 0;
    g_bK8110CardReady = 0;
    g_bCanUsbOpen = 0;
    g_nVciDevType = 4;
    g_nVciDevIndex = 0;
    g_nVciCanIndex = 0;
}

void LinkResetAll()
{
    SerialInitDefaults();
    CanInitDefaults();
}

void LinkCloseAll()
{
    SerialClose();
    CAN_Close(g_nK8110Index);
    VCI_CloseDevice(static_cast<uint32_t>(g_nVciDevType.load()), static_cast<uint32_t>(g_nVciDevIndex.load()));
}

int LinkOpenChannel(int commType, const SerialSettings* settings)
{
    if (commType != COMM_RS232 || !settings)
        return 0;
    // Ports above 0x7FFFFFFF are refused so the cast to int below stays non-negative.
    if (settings->byteSize < 5 || settings->byteSize > 8 || settings->port > 0x7FFFFFFF)
        return 0;
    // A stopBits of 1 maps to 1 and 2 to 2; any other value, 0 for example, maps to 3.
    const int stopBits = settings->stopBits == 1 ? 1 : settings->stopBits == 2 ? 2 : 3;
    // The open closes a port that is open. The receive thread, waiting on that port, would
    // keep the device busy (its lock, its exclusive use) until its wait ended, so it lets go
    // of the port first.
    HoldReceive(true);
    const int opened = SerialOpen(static_cast<int>(settings->port), settings->baud, settings->parity,
                                  static_cast<uint8_t>(settings->byteSize), stopBits);
    HoldReceive(false);
    if (!opened)
        return 0;
    // Only after a successful open are answers owed on the old port dropped.
    LinkForgetOwedAnswers();
    StartReceiveOnce();
    WakeReceive(); // the thread picks up the new port at once
    return 1;
}

int LinkOpenChannel(int commType, const CanSettings* settings)
{
    if (!settings || (commType != COMM_CAN_K8110 && !IsUsbCanType(commType)))
        return 0;
    // The timing is checked before owed answers are forgotten, so a rejected record leaves the
    // link's state as it was.
    if (!KnownTimingOrSay(commType, *settings))
        return 0;
    LinkForgetOwedAnswers();
    if (commType == COMM_CAN_K8110) {
        const K8110InitRecord init = CardInitRecord(*settings);
        // The card path returns here without starting the receive thread.
        return K8110Open(static_cast<int>(settings->deviceNumber), &init);
    }
    if (!OpenUsbCan(*settings))
        return 0;
    StartReceiveOnce();
    WakeReceive();
    return 1;
}

int LinkResetChannel(int commType, const SerialSettings* settings)
{
    return LinkOpenChannel(commType, settings);
}

int LinkResetChannel(int commType, const CanSettings* settings)
{
    if (!settings)
        return 0;
    if (commType == COMM_CAN_K8110) {
        if (!KnownTimingOrSay(commType, *settings))
            return 0;
        const K8110InitRecord init = CardInitRecord(*settings);
        return K8110Reset(static_cast<int>(settings->deviceNumber), &init);
    }
    if (commType == COMM_CAN_USB2) {
        // Only COMM_CAN_USB2 is reset here, and its result is not checked; other USB-CAN types
        // fall through to 0.
        VCI_ResetCAN(static_cast<uint32_t>(g_nVciDevType.load()), static_cast<uint32_t>(g_nVciDevIndex.load()),
                     settings->deviceNumber);
        return 1;
    }
    return 0;
}

int K8110Open(int index, const K8110InitRecord* init)
{
    // Closes the card at the index recorded earlier, which need not be the one being opened.
    if (g_bK8110CardReady) {
        CAN_Close(g_nK8110Index);
        g_bK8110CardReady = 0;
    }
    // CAN_Init is attempted only when CAN_Open succeeds.
    return CardInitialised(index, CAN_Open(index) && CAN_Init(index, init));
}

int K8110Reset(int index, const K8110InitRecord* init)
{
    CAN_Reset(index);
    return CardInitialised(index, CAN_Init(index, init));
}

void LinkSetChannelLostHandler(ChannelLostHandler handler)
{
    std::lock_guard lock(g_lostMutex);
    g_lostHandler = std::move(handler);
}
