/*
 * Unit tests of the link layer, with a FakeBus standing in for the CAN adapters and a
 * pseudo-terminal pair mapped as COM 4 for the serial port. They cover opening, resetting and
 * closing the serial, card and USB channels; when the receive thread starts, how it pauses and
 * whom it sleeps on; the serial ring and its "#...\r\n" replies; and the CAN ring, where a reply
 * is taken only for the expected command id and identifier. SetUp resets the channels and the
 * pause flag before LinkInit; TearDown lifts any pause before LinkShutdown.
 */
#include "link/LinkLayer.h"
#include "link/OpenError.h"
#include "link/SerialPort.h"
#include "platform/Tick.h"
#include "tests/link/FakeBus.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SerialChannel.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kCom = 4;
constexpr int kWait = 5000; // generous: the machine may be busy

class LinkLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Channels are reset before LinkInit so that no state of the previous test is carried
        // over.
        ResetLinkChannels();
        g_bRxPause = 0;
        LinkInit();
        pty.MapAsCom(kCom);
    }
    void TearDown() override
    {
        // A test may end with the receive thread paused; the pause is lifted before the shutdown.
        LinkPauseReceive(false);
        LinkShutdown();
    }

    // 9600 baud, 8 data bits, no parity, 1 stop bit, on the COM number the pseudo-terminal is
    // mapped to unless another is asked for.
    static SerialSettings Serial(int port = kCom)
    {
        SerialSettings settings;
        settings.port = static_cast<uint32_t>(port);
        settings.baud = 9600;
        settings.parity = 'N';
        settings.byteSize = 8;
        settings.stopBits = 1;
        return settings;
    }
    static CanSettings Can(int device = 0, int kbps = 500)
    {
        CanSettings settings;
        // Acceptance code all zeros and mask all ones; BuildCanSettings must know the rate, or the
        // test fails here.
        EXPECT_TRUE(BuildCanSettings(device, kbps, "00000000", "FFFFFFFF", &settings));
        return settings;
    }
    void OpenSerial()
    {
        const SerialSettings settings = Serial();
        ASSERT_EQ(LinkOpenChannel(COMM_RS232, &settings), 1);
        // g_nComType tells the receive thread which kind of channel to serve.
        g_nComType = COMM_RS232;
    }
    void OpenUsb(int type = COMM_CAN_USB2, int device = 0)
    {
        // The device type and kind are set before the open, as in the adapter tests below.
        g_nVciDevType = VciDeviceTypeOf(type);
        g_nComType = type;
        const CanSettings settings = Can(device);
        ASSERT_EQ(LinkOpenChannel(type, &settings), 1);
    }
    std::string SerialReply(int capacity = 64)
    {
        // Returns "<no reply>" on a time-out, so a missing reply shows up as a mismatched string.
        if (!LinkWaitReply(kWait))
            return "<no reply>";
        std::vector<uint8_t> buf(static_cast<size_t>(capacity));
        const int n = LinkTakeSerialReply(buf.data(), capacity);
        return std::string(buf.begin(), buf.begin() + n);
    }
    static CanMessage Answer(int cmdId, uint8_t idLow = 1, int16_t value = 300)
    {
        // Builds a 6-byte answer from node 6: command id 0x15 becomes 0x8015, sent as 0x15, 0x80,
        // and the value 300 as 0x2C, 0x01.
        const uint16_t reply = static_cast<uint16_t>(cmdId + 0x8000);
        return Message(idLow, { 6, 6, uint8_t(reply & 0xFF), uint8_t(reply >> 8), uint8_t(value & 0xFF), uint8_t(uint16_t(value) >> 8) });
    }

    FakeBus bus;
    PtyPair pty;
};
}

TEST_F(LinkLayerTest, TheCardOpensWithoutTheReceiveThreadTheSerialPortStartsIt)
{
    EXPECT_EQ(g_bRxThreadPending, 1);
    EXPECT_EQ(g_hReplyEvent.load(), nullptr);
    const CanSettings card = Can(0);
    ASSERT_EQ(LinkOpenChannel(COMM_CAN_K8110, &card), 1);
    // The card's open leaves the receive thread pending and creates no reply event.
    EXPECT_EQ(g_bRxThreadPending, 1) << "the card is polled by the transaction itself";
    EXPECT_EQ(g_hReplyEvent.load(), nullptr);

    OpenSerial();
    EXPECT_EQ(g_bRxThreadPending, 0);
    ManualResetEvent* event = g_hReplyEvent;
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(event->IsSet()) << "created unsignalled";
    // A second serial open keeps the event made by the first.
    OpenSerial();
    EXPECT_EQ(g_hReplyEvent.load(), event) << "created once";
}

TEST_F(LinkLayerTest, TheFirstUsbOpenStartsTheReceiveThreadAFailedOpenDoesNot)
{
    const SerialSettings missing = Serial(31);
    // COM 31 is not mapped, so the open fails and the thread is not started.
    EXPECT_EQ(LinkOpenChannel(COMM_RS232, &missing), 0);
    EXPECT_EQ(g_bRxThreadPending, 1);
    OpenUsb();
    EXPECT_EQ(g_bRxThreadPending, 0);
    EXPECT_NE(g_hReplyEvent.load(), nullptr);
}

TEST_F(LinkLayerTest, UsbOpenRunsTheAdapterSequence)
{
    g_nVciDevType = 4;
    g_nUsbEuRateIndex = 3;
    const CanSettings settings = Can(1, 250);
    ASSERT_EQ(LinkOpenChannel(COMM_CAN_USB2, &settings), 1);
    const auto fake = bus.At(1);
    ASSERT_TRUE(fake) << "the record's device number is the CAN index";
    const std::vector<std::string> calls { "Open", "SetReference", "Configure", "Start" };
    // A successful USB open makes these four adapter calls in this order.
    EXPECT_EQ(fake->Calls(), calls);
    // Rate index 3 selects entry 3 of UsbEuReferenceTable.
    EXPECT_EQ(fake->Reference(), UsbEuReferenceTable[3]);
    EXPECT_EQ(fake->BitRate(), 250000u);
    EXPECT_EQ(g_nVciCanIndex, 1);

    // Checks the init record built for 250 kbps: code and mask as given, filter 1, mode 0.
    const VciInitRecord init = UsbCanInitRecord(settings);
    EXPECT_EQ(init.AccCode, 0u);
    EXPECT_EQ(init.AccMask, 0xFFFFFFFFu);
    EXPECT_EQ(init.Reserved, 0u);
    EXPECT_EQ(init.Filter, 1);
    EXPECT_EQ(init.Timing0, 0x01);
    EXPECT_EQ(init.Timing1, 0x1C);
    EXPECT_EQ(init.Mode, 0);
}

TEST_F(LinkLayerTest, UsbOpenFailuresCallWhatEachStepAsks)
{
    struct Case {
        const char* name;
        std::function<void(FakeCanBackend&)> fault;
        std::vector<std::string> calls;
        uint32_t errorLeft; // VCI_ERR_NONE when the link fetched the adapter's error
        bool stillOpen;
    };
    const std::vector<Case> cases {
        { "open", [](FakeCanBackend& f) { f.RefuseOpen(true); }, { "Open" }, VCI_ERR_NONE, false },
        { "reference", [](FakeCanBackend& f) { f.RefuseReference(true); }, { "Open", "SetReference", "Close" }, VCI_ERR_REFERENCE, false },
        { "init", [](FakeCanBackend& f) { f.RefuseConfigure(true); }, { "Open", "SetReference", "Configure", "Close" }, VCI_ERR_NONE, false },
        { "start", [](FakeCanBackend& f) { f.RefuseStart(true); }, { "Open", "SetReference", "Configure", "Start" }, VCI_ERR_NONE, true },
    };
    g_nVciDevType = 4;
    g_nVciCanIndex = 7;
    // Each case refuses one step; the open fails, only the calls up to that step (and a Close
    // where the case lists it) are made, the CAN index stays 7 and the thread stays pending.
    for (const Case& c : cases) {
        bus.Prepare(c.fault);
        const CanSettings settings = Can(2);
        EXPECT_EQ(LinkOpenChannel(COMM_CAN_USB2, &settings), 0) << c.name;
        ASSERT_TRUE(bus.At(2)) << c.name;
        EXPECT_EQ(bus.At(2)->Calls(), c.calls) << c.name;
        VciErrorRecord error {};
        VCI_ReadErrInfo(4, 0, 2, &error);
        EXPECT_EQ(error.ErrCode, c.errorLeft) << c.name;
        // CloseDevice returning 1 here means the failed open had left the device open, which
        // happens only when Start is refused.
        EXPECT_EQ(VCI_CloseDevice(4, 0) == 1, c.stillOpen) << c.name;
        EXPECT_EQ(g_nVciCanIndex, 7) << c.name;
        EXPECT_EQ(g_bRxThreadPending, 1) << c.name;
    }
}

TEST_F(LinkLayerTest, AnUnknownBitRateOrReferenceOpensNothing)
{
    // A zeroed record has no known bit timing, so every open and reset fails.
    CanSettings settings; // zeroed: the rate was not in the table
    EXPECT_EQ(LinkOpenChannel(COMM_CAN_K8110, &settings), 0);
    EXPECT_EQ(LinkOpenChannel(COMM_CAN_USB2, &settings), 0);
    EXPECT_EQ(LinkResetChannel(COMM_CAN_K8110, &settings), 0);
    settings.BTR0 = 0x12;
    settings.BTR1 = 0x34;
    EXPECT_EQ(LinkOpenChannel(COMM_CAN_K8110, &settings), 0);

    // Rate index 10 is refused before any adapter is created.
    g_nUsbEuRateIndex = 10;
    const CanSettings good = Can(0);
    EXPECT_EQ(LinkOpenChannel(COMM_CAN_USB1, &good), 0);
    EXPECT_EQ(bus.Created(), 0) << "no adapter was touched";
}

TEST_F(LinkLayerTest, ARecordOfTheWrongKindOrAnUnknownTypeOpensNothing)
{
    const SerialSettings serial = Serial();
    const CanSettings can = Can();
    EXPECT_EQ(LinkOpenChannel(COMM_CAN_K8110, &serial), 0);
    EXPECT_EQ(LinkOpenChannel(COMM_RS232, &can), 0);
    // Types 5 and 21 are not opened here.
    EXPECT_EQ(LinkOpenChannel(5, &can), 0);
    EXPECT_EQ(LinkOpenChannel(21, &can), 0);
    EXPECT_EQ(LinkOpenChannel(COMM_CAN_K8110, static_cast<const CanSettings*>(nullptr)), 0);
    EXPECT_EQ(LinkOpenChannel(COMM_RS232, static_cast<const SerialSettings*>(nullptr)), 0);
    EXPECT_EQ(bus.Created(), 0);
    // -1 is the closed serial handle.
    EXPECT_EQ(g_hSerialPort, -1);
}

TEST_F(LinkLayerTest, TheCardOpensReopensAndResets)
{
    const CanSettings settings = Can(2);
    ASSERT_EQ(LinkOpenChannel(COMM_CAN_K8110, &settings), 1);
    EXPECT_EQ(g_nK8110Index, 2);
    EXPECT_EQ(g_bK8110CardReady, 1);
    const auto first = bus.At(2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->BitRate(), 500000u);

    ASSERT_EQ(LinkOpenChannel(COMM_CAN_K8110, &settings), 1);
    // Reopening a card that is already open closes its first channel.
    EXPECT_EQ(first->Calls().back(), "Close") << "an open card is closed before it opens again";
    const auto second = bus.At(2);
    ASSERT_NE(second, first);

    second->Inject(Answer(0x15));
    const CanSettings slower = Can(2, 125);
    // A reset at 125 kbps reuses the second channel, so only two were ever created.
    ASSERT_EQ(LinkResetChannel(COMM_CAN_K8110, &slower), 1);
    EXPECT_EQ(bus.Created(), 2) << "a reset keeps the card's channel";
    EXPECT_EQ(second->BitRate(), 125000u);
    EXPECT_EQ(second->Pending(), 0) << "a reset drops what was received";
    EXPECT_EQ(g_bK8110CardReady, 1);

    const CanSettings absent = Can(5);
    // A reset to an absent card index fails and clears the ready flag.
    EXPECT_EQ(LinkResetChannel(COMM_CAN_K8110, &absent), 0);
    EXPECT_EQ(g_bK8110CardReady, 0);
}

TEST_F(LinkLayerTest, OnlyTheFirstUsbTypeResets)
{
    OpenUsb(COMM_CAN_USB2, 0);
    const auto fake = bus.At(0);
    const size_t calls = fake->Calls().size();
    const CanSettings settings = Can(0);
    for (int type : { int(COMM_CAN_USB1), int(COMM_CAN_USB_E_U), int(COMM_CAN_USB_2E_U), 3 })
        EXPECT_EQ(LinkResetChannel(type, &settings), 0) << type;
    EXPECT_EQ(fake->Calls().size(), calls) << "the adapter was not touched";

    // The pause keeps the injected frame pending in the adapter so the reset is seen to drop it.
    LinkPauseReceive(true); // keep the receive thread from taking the frame first
    fake->Inject(Answer(0x15));
    EXPECT_EQ(fake->Pending(), 1);
    EXPECT_EQ(LinkResetChannel(COMM_CAN_USB2, &settings), 1);
    EXPECT_EQ(fake->Pending(), 0);
}

TEST_F(LinkLayerTest, CloseAllClosesEveryChannelAndLeavesTheFlags)
{
    OpenSerial();
    const CanSettings card = Can(1);
    ASSERT_EQ(LinkOpenChannel(COMM_CAN_K8110, &card), 1);
    OpenUsb(COMM_CAN_USB2, 0);
    g_bRs232Open = 1;
    g_bCanK8110Open = 1;
    g_bCanUsbOpen = 1;
    // LinkCloseAll closes each channel but leaves the three open flags as they were.
    LinkCloseAll();
    EXPECT_EQ(g_hSerialPort, -1);
    EXPECT_EQ(bus.At(1)->Calls().back(), "Close");
    EXPECT_EQ(bus.At(0)->Calls().back(), "Close");
    EXPECT_EQ(g_bRs232Open, 1);
    EXPECT_EQ(g_bCanK8110Open, 1);
    EXPECT_EQ(g_bCanUsbOpen, 1);
}

TEST_F(LinkLayerTest, ASerialReplyIsFoundAndTaken)
{
    OpenSerial();
    LinkClearSerialReply();
    pty.Write("#123\r\n");
    EXPECT_EQ(SerialReply(), "123\r");
    // The read index ends at 6, past the whole "#123\r\n", and the taken reply cannot be taken
    // twice.
    EXPECT_EQ(g_nSerialRxRead, 6) << "past the LF";
    EXPECT_EQ(LinkTakeSerialReply(nullptr, 64), 0);
}

TEST_F(LinkLayerTest, NoiseBeforeTheHashAndASplitReply)
{
    OpenSerial();
    LinkClearSerialReply();
    pty.Write("GV\r\nxx#1");
    // Waits until all 8 bytes are in the ring, so the missing reply is not down to slow reading.
    ASSERT_TRUE(WaitFor([] { return g_nSerialRxWrite == 8; }, kWait));
    EXPECT_FALSE(LinkWaitReply(20));
    pty.Write("2\r\n");
    EXPECT_EQ(SerialReply(), "12\r");
}

TEST_F(LinkLayerTest, ClearingForgetsAHalfSeenReplyAndAStaleOne)
{
    OpenSerial();
    LinkClearSerialReply();
    pty.Write("#AB");
    ASSERT_TRUE(WaitFor([] { return g_nSerialRxWrite == 3; }, kWait));
    LinkClearSerialReply();
    pty.Write("\r\n");
    // The write index restarts at 0 after a clear, so 2 means the line end is in the ring.
    ASSERT_TRUE(WaitFor([] { return g_nSerialRxWrite == 2; }, kWait));
    EXPECT_FALSE(LinkWaitReply(50)) << "the line end of a cleared reply completes nothing";

    LinkClearSerialReply();
    pty.Write("#OLD\r\n");
    ASSERT_TRUE(LinkWaitReply(kWait));
    LinkClearSerialReply();
    EXPECT_FALSE(LinkWaitReply(50)) << "a reply from before the clear is gone";
    pty.Write("#NEW\r\n");
    EXPECT_EQ(SerialReply(), "NEW\r");
}

TEST_F(LinkLayerTest, TheCopyStopsAtTheCapacity)
{
    OpenSerial();
    LinkClearSerialReply();
    pty.Write("#12345\r\n");
    EXPECT_EQ(SerialReply(3), "123");
}

TEST_F(LinkLayerTest, TheSerialRingIsNeverWrittenPastItsEnd)
{
    OpenSerial();
    LinkClearSerialReply();
    // Far more than the ring holds, in bursts of every size, while the thread reads.
    std::string noise;
    // Only lowercase letters, so no '#' ever starts a reply.
    for (int i = 0; i < 200000; ++i)
        noise.push_back(static_cast<char>('a' + i % 26));
    size_t sent = 0;
    int burst = 1;
    while (sent < noise.size()) {
        const size_t n = std::min(noise.size() - sent, static_cast<size_t>(burst));
        pty.Write(std::string_view(noise).substr(sent, n));
        sent += n;
        // Burst sizes run between 1 and 997.
        burst = burst * 7 % 997 + 1;
        EXPECT_LE(g_nSerialRxWrite, kSerialRxRingUsed);
    }
    ASSERT_TRUE(WaitFor([] { return SerialQueuedBytes() == 0; }, kWait));
    EXPECT_LE(g_nSerialRxWrite, kSerialRxRingUsed);
    // The ring buffer has at least one byte past kSerialRxRingUsed, which must stay zero.
    EXPECT_EQ(g_SerialRxRing[kSerialRxRingUsed], 0) << "the byte after the ring stays untouched";
    EXPECT_FALSE(LinkWaitReply(0));

    LinkClearSerialReply();
    pty.Write("#7\r\n");
    EXPECT_EQ(SerialReply(), "7\r");
}

TEST_F(LinkLayerTest, APausedReceiveThreadLeavesThePortAlone)
{
    OpenSerial();
    LinkClearSerialReply();
    LinkPauseReceive(true);
    EXPECT_EQ(g_bRxPause, 1);
    pty.Write("#P\r\n");
    // While paused, the bytes stay queued at the port and the ring's write index stays 0.
    ASSERT_TRUE(WaitFor([] { return SerialQueuedBytes() == 4; }, kWait));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(SerialQueuedBytes(), 4);
    EXPECT_EQ(g_nSerialRxWrite, 0);

    // While paused a caller may close and reopen the port under the thread's feet.
    SerialClose();
    OpenSerial();
    pty.Write("#Q\r\n");
    LinkPauseReceive(false);
    EXPECT_EQ(SerialReply(), "Q\r");
}

// The receive thread sleeps on the channel of the kind it last saw: it lets go of a port
// that is opened again, and a change of kind wakes it to pass a frame the adapter held.
TEST_F(LinkLayerTest, TheSleepingReceiveThreadFollowsReopensAndChangesOfChannel)
{
    OpenSerial();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // asleep on the port
    const SerialSettings settings = Serial();
    ASSERT_EQ(LinkOpenChannel(COMM_RS232, &settings), 1) << LinkLastOpenError(COMM_RS232).toStdString();
    LinkClearSerialReply();
    pty.Write("#R\r\n");
    EXPECT_EQ(SerialReply(), "R\r");

    g_nVciDevType = VciDeviceTypeOf(COMM_CAN_USB2);
    const CanSettings can = Can();
    ASSERT_EQ(LinkOpenChannel(COMM_CAN_USB2, &can), 1);
    const auto fake = bus.At(0);
    fake->Inject(Answer(0x15));
    // The frame stays in the adapter while g_nComType still names the serial port.
    EXPECT_EQ(fake->Pending(), 1) << "held while the serial port is the channel";
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // asleep on the port again
    g_nComType = COMM_CAN_USB2;
    // Setting the kind to USB2 wakes the thread, which moves the held frame into the ring.
    EXPECT_TRUE(WaitFor([] { return g_nCanRxWrite == 1; }, kWait));
}

TEST_F(LinkLayerTest, AUsbReplyIsPickedFromTheRing)
{
    OpenUsb();
    const auto fake = bus.At(0);
    LinkExpectCanReply(0x15);
    EXPECT_EQ(g_nExpectedCmdId, 0x15);
    // The first frame answers another command and the second comes from identifier 5, so only the
    // third may be taken.
    fake->Inject(Answer(0x16));            // an answer to another command
    fake->Inject(Answer(0x15, 5));         // not from identifier ..01
    fake->Inject(Answer(0x15, 1, 300));
    ASSERT_TRUE(LinkWaitReply(kWait));
    CanFrame reply;
    ASSERT_TRUE(LinkTakeCanReply(&reply));
    EXPECT_EQ(reply.dataLength, 6u);
    EXPECT_EQ(reply.extended, 0u);
    EXPECT_EQ(reply.id[3], 1);
    EXPECT_EQ(reply.id[0], 0);
    EXPECT_EQ(reply.data[2], 0x15);
    EXPECT_EQ(reply.data[3], 0x80);
    EXPECT_EQ(reply.data[4], 0x2C);
    EXPECT_EQ(reply.data[5], 0x01);
    EXPECT_EQ(reply.data[6], 0) << "only data-length bytes are copied";
    // Reading stops one past the frame taken, and taking it clears the expected command id to 0.
    EXPECT_EQ(g_nCanRxRead, 3) << "one past the reply";
    EXPECT_EQ(g_nExpectedCmdId, 0);
    EXPECT_FALSE(LinkTakeCanReply(&reply));
}

TEST_F(LinkLayerTest, AUsbFrameFromTheWrongIdentifierIsNeverTaken)
{
    OpenUsb();
    LinkExpectCanReply(0x20);
    bus.At(0)->Inject(Answer(0x20, 2));
    // The frame reaches the ring but is never signalled or taken, because its identifier ends in
    // 2.
    ASSERT_TRUE(WaitFor([] { return g_nCanRxWrite == 1; }, kWait));
    EXPECT_FALSE(LinkWaitReply(50));
    CanFrame reply;
    EXPECT_FALSE(LinkTakeCanReply(&reply));
}

TEST_F(LinkLayerTest, FramesReceivedBeforeTheRequestCannotAnswerIt)
{
    OpenUsb();
    const auto fake = bus.At(0);
    LinkExpectCanReply(0x15);
    LinkExpectCanReply(0); // the earlier request timed out; nothing waits
    fake->Inject(Answer(0x15)); // its late answer
    ASSERT_TRUE(WaitFor([] { return g_nCanRxWrite == 1; }, kWait));
    // Expecting again starts after the frames already in the ring, so the late frame there is
    // passed over.
    LinkExpectCanReply(0x15); // the same command again
    EXPECT_FALSE(LinkWaitReply(50)) << "the late answer to the earlier request is not this one's";
    fake->Inject(Answer(0x15, 1, -2));
    ASSERT_TRUE(LinkWaitReply(kWait));
    CanFrame reply;
    ASSERT_TRUE(LinkTakeCanReply(&reply));
    // -2 is 0xFFFE, so its low byte is 0xFE.
    EXPECT_EQ(reply.data[4], 0xFE);
}

TEST_F(LinkLayerTest, AFrameHeldDuringAPauseLandsAfterItAheadOfLaterOnes)
{
    OpenUsb();
    const auto fake = bus.At(0);
    LinkExpectCanReply(0x15);
    LinkPauseReceive(true);
    fake->Inject(Answer(0x15, 1, 1));
    // While paused, the adapter holds the frame; after the pause it reaches the ring before the
    // frame injected later.
    EXPECT_EQ(fake->Pending(), 1) << "held by the adapter while paused";
    LinkPauseReceive(false);
    fake->Inject(Answer(0x15, 1, 2));
    ASSERT_TRUE(LinkWaitReply(kWait));
    CanFrame reply;
    ASSERT_TRUE(LinkTakeCanReply(&reply));
    EXPECT_EQ(reply.data[4], 1) << "the frame that came first is found first";
}

TEST_F(LinkLayerTest, AFullCanRingLosesItsOldestFrames)
{
    OpenUsb();
    LinkExpectCanReply(0x99);
    const auto fake = bus.At(0);
    // Five more frames than the ring holds, each from identifier 3, so none is a reply.
    const int total = kCanRxRingSize + 5;
    // In batches the adapter's own queue can hold, so that every frame reaches the ring
    // however slowly the receive thread is scheduled.
    constexpr int kBatch = 4096;
    for (int i = 0; i < total; ++i) {
        fake->Inject(Message(3, { uint8_t(i) }));
        if (i % kBatch == kBatch - 1) {
            ASSERT_TRUE(WaitFor([&] { return fake->Pending() == 0; }, 60000));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return fake->Pending() == 0; }, 60000));
    // The write index wraps to 5 after kCanRxRingSize + 5 frames; with the read index at 6, the
    // frames from 6 round to 5, the newest, remain.
    ASSERT_TRUE(WaitFor([] { return g_nCanRxWrite == 5; }, kWait)) << g_nCanRxWrite;
    EXPECT_EQ(g_nCanRxRead, 6) << "the ring keeps the newest frames";
    fake->Inject(Answer(0x99));
    EXPECT_TRUE(LinkWaitReply(kWait)) << "and still finds a reply";
}

TEST_F(LinkLayerTest, ShutdownStopsTheThreadsClosesTheChannelsAndTheLinkStartsAgain)
{
    OpenSerial();
    OpenUsb();
    LinkPauseReceive(true);
    const uint32_t start = GetTickCount();
    LinkShutdown();
    // The shutdown must finish within kWait even though the receive thread was paused.
    EXPECT_LT(GetTickCount() - start, static_cast<uint32_t>(kWait));
    EXPECT_EQ(g_hSerialPort, -1);
    EXPECT_EQ(bus.At(0)->Calls().back(), "Close");
    EXPECT_EQ(g_hReplyEvent.load(), nullptr);
    EXPECT_EQ(g_bRxThreadPending, 1);
    // With no thread running, pausing and resuming return at once.
    LinkPauseReceive(true); // with no thread there is nothing to wait for
    LinkPauseReceive(false);

    // After a shutdown, LinkInit and a new open give a working serial road again.
    LinkInit();
    OpenSerial();
    LinkClearSerialReply();
    pty.Write("#AGAIN\r\n");
    EXPECT_EQ(SerialReply(), "AGAIN\r");
}
