/*
 * Runs whole transactions through LinkTransactLocked against a simulated drive, over a
 * pseudo-terminal serial line and over CAN backends, and checks each reply, result code and what
 * the drive recorded. The fixture clears the simulator's faults and records, installs the backend
 * factory, addresses node 6 and calls LinkInit before each test; it closes the channels
 * afterwards. Send runs one transaction into a Reply, which holds the result, the length written
 * back and a 64-byte record read either as text or as a CanFrame. Faults are injected through
 * FaultPlan, usually with a count of one set by Once, and most tests then check that the next
 * exchange is answered correctly.
 */
#include "link/CanBackend.h"
#include "link/CommandTables.h"
#include "link/LinkAnswer.h"
#include "link/LinkLayer.h"
#include "link/LinkTransaction.h"
#include "tests/integration/IntegrationDrive.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SerialChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;

namespace {
// The buffer and outcome of one transaction: length goes in as the room in record and comes back
// as the bytes written, except on the USB-CAN road, which leaves it as it was.
struct Reply {
    CommResult result = 0;
    int length = 0;
    uint8_t record[64] = {};

    // Reads exactly length bytes, so a terminating zero written just past the reply is not part of
    // the text.
    std::string Text() const { return std::string(reinterpret_cast<const char*>(record), static_cast<size_t>(length)); }
    CanFrame Frame() const
    {
        CanFrame frame;
        // Copies sizeof frame bytes from the start of the record, so CAN replies are read in
        // CanFrame's own layout.
        std::memcpy(&frame, record, sizeof frame);
        return frame;
    }
    // The value as callers read it: 16-bit signed for data length 6, 32-bit for 8, else none.
    std::optional<int32_t> Value() const
    {
        const CanFrame f = Frame();
        // Bytes 4 and 5 are little-endian: 0x24, 0xFA cast through int16_t gives -1500 rather than
        // 64036.
        if (f.dataLength == 6)
            return static_cast<int16_t>(f.data[4] | (f.data[5] << 8));
        // Byte 7 is widened to uint32_t before the 24-bit shift; 0x24, 0xFA, 0xFF, 0xFF gives
        // -1500.
        if (f.dataLength == 8)
            return static_cast<int32_t>(f.data[4] | (f.data[5] << 8) | (f.data[6] << 16) | (uint32_t(f.data[7]) << 24));
        return std::nullopt;
    }
};

// The default capacity of 64 is the size of record; commands that expect no reply, such as ENA,
// pass 0.
Reply Send(const char* command, int capacity = 64)
{
    Reply reply;
    // The transaction reads length as the room it may fill, so it must be set before the call.
    reply.length = capacity;
    reply.result = LinkTransactLocked(QString::fromLatin1(command), reply.record, &reply.length);
    return reply;
}

FaultPlan Once(FaultPlan plan)
{
    // Returns a copy of the plan with count set to 1; the caller's plan is unchanged.
    plan.count = 1;
    return plan;
}

class TransactionIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCommandTables();
        drive.ClearFaults();
        drive.ClearRecords();
        SetCanBackendFactory({}); // the backends the environment names: virtualcan on the drive's bus
        // The CAN tests address drive 6 unless they set another node; the serial tests read drive
        // 1's parameters.
        g_nCurNode = 6;
        g_nUsbEuRateIndex = 0;
        LinkInit();
    }
    void TearDown() override
    {
        CloseLinkChannels();
    }

    void OpenSerial()
    {
        OpenSerialChannel(kIntegrationCom);
    }
    void OpenCan(int type) { OpenIntegrationCan(type); }

    // A reference bound once per fixture; SetUp clears its faults and records but not the
    // parameters of its drives.
    DriveSimulator& drive = IntegrationDrive();
};
}

TEST_F(TransactionIntegration, SerialRoadStoresQueriesAndAcknowledges)
{
    OpenSerial();
    EXPECT_EQ(Send("SMOD3\r").Text(), "OK\r");
    const Reply mode = Send("gmod\r");
    ASSERT_EQ(mode.result, COMM_OK);
    EXPECT_EQ(mode.Text(), "3\r");
    // The transaction writes a zero just past the reply's last byte.
    EXPECT_EQ(mode.record[mode.length], 0);
    EXPECT_EQ(Send("SPC-1500\r").Text(), "OK\r");
    EXPECT_EQ(Send("GPC\r").Text(), "-1500\r");
    EXPECT_EQ(Send("GQZX\r").Text(), "ERR2\r") << "unknown commands go out as they stand";
    // With capacity 0 only the result is checked; no reply is copied.
    EXPECT_EQ(Send("ENA\r", 0).result, COMM_OK);
    EXPECT_EQ(Send("GMOD\r").Text(), "3\r") << "the acknowledgement of ENA is not GMOD's reply";
    EXPECT_EQ(drive.Drive(1)->Parameter("GPC"), -1500);
    // Commands are recorded without the CR, in the order sent, with their case kept.
    EXPECT_EQ(drive.SerialCommands(), (std::vector<std::string> { "SMOD3", "gmod", "SPC-1500", "GPC", "GQZX", "ENA", "GMOD" }));
}

TEST_F(TransactionIntegration, SerialRoadThroughNoiseEchoSplitAndOverlongReplies)
{
    OpenSerial();
    drive.Drive(1)->SetParameter("GV", 1234);
    FaultPlan noise;
    // The noise holds a line end and a hash of its own ahead of the real reply, and GV must still
    // come back as 1234.
    noise.noise = "\r\n#\x01garbage";
    drive.SetFaults(SimChannel::Serial, Once(noise));
    EXPECT_EQ(Send("GV\r").Text(), "1234\r");

    FaultPlan echo;
    echo.echo = true;
    drive.SetFaults(SimChannel::Serial, Once(echo));
    EXPECT_EQ(Send("GV\r").Text(), "1234\r");

    FaultPlan split;
    split.splitGapMs = 30;
    drive.SetFaults(SimChannel::Serial, Once(split));
    EXPECT_EQ(Send("GV\r").Text(), "1234\r");

    FaultPlan overlong;
    overlong.overlongLength = 200;
    drive.SetFaults(SimChannel::Serial, Once(overlong));
    const Reply cut = Send("GV\r");
    ASSERT_EQ(cut.result, COMM_OK);
    EXPECT_EQ(cut.length, 63) << "one byte stays free for the terminating zero";
    EXPECT_EQ(cut.record[63], 0);
    EXPECT_EQ(Send("GV\r").Text(), "1234\r") << "the rest of an over-long reply is gone";
}

TEST_F(TransactionIntegration, SerialRoadSilenceAndALateReply)
{
    OpenSerial();
    FaultPlan silent;
    silent.silent = true;
    drive.SetFaults(SimChannel::Serial, Once(silent));
    const Reply none = Send("GMOD\r");
    // A silent drive leaves length at 0 as well as giving the time-out.
    EXPECT_EQ(none.result, COMM_RS232_TIMEOUT);
    EXPECT_EQ(none.length, 0);
    // Its answer is owed: the next query goes out at once, and the answer that comes is
    // counted for the silent one, so the query has none.
    drive.ClearRecords();
    // The request itself still reaches the drive, as the record below shows; only its answer is
    // lost.
    EXPECT_EQ(Send("GPC\r").result, COMM_RS232_TIMEOUT);
    EXPECT_EQ(drive.SerialCommands(), std::vector<std::string> { "GPC" });
    // Opening the line again starts a new count.
    OpenSerial();

    drive.Drive(1)->SetParameter("GMOD", 5);
    drive.Drive(1)->SetParameter("GPC", 77);
    FaultPlan late;
    // The cases in the next test expect 450 ms to be answered and 550 ms to time out, so 650 ms
    // lies past the serial reply wait.
    late.delayMs = 650;
    drive.SetFaults(SimChannel::Serial, Once(late));
    EXPECT_EQ(Send("GMOD\r").result, COMM_RS232_TIMEOUT);
    std::this_thread::sleep_for(400ms); // the late "5" arrives meanwhile
    // The late 5 must not be taken as GPC's answer.
    EXPECT_EQ(Send("GPC\r").Text(), "77\r");
}

// The serial protocol carries no tag: a drive that answers after the reply wait, or stalls
// and then answers every command it got meanwhile, must give time-outs, never one command's
// answer as another's; once it has caught up, the answers are right again.
TEST_F(TransactionIntegration, SerialRoadALateOrStallingDriveGivesTimeoutsNeverAnotherAnswer)
{
    OpenSerial();
    drive.Drive(1)->SetParameter("GMOD", 5);
    drive.Drive(1)->SetParameter("GPC", 77);
    // Tells the two queries apart by their second character: 'M' is GMOD, anything else GPC.
    const auto right = [](const char* command) { return command[1] == 'M' ? "5\r" : "77\r"; };
    enum Expect { Answered, TimedOut, Either };
    // Delays from 450 to 2500 ms have a fixed outcome; stalls depend on timing, so there either
    // outcome passes as long as the value is right.
    const struct {
        int delayMs;
        int stallMs;
        Expect expect;
    } cases[] = { { 450, 0, Answered }, { 550, 0, TimedOut }, { 650, 0, TimedOut }, { 1100, 0, TimedOut },
        { 2500, 0, TimedOut }, { 0, 1500, Either }, { 0, 4000, Either } };
    for (const auto& c : cases) {
        FaultPlan plan;
        plan.delayMs = c.delayMs;
        plan.stallMs = c.stallMs;
        // Set without Once, so the fault stays for all three commands until ClearFaults below.
        drive.SetFaults(SimChannel::Serial, plan);
        const std::string name = std::to_string(c.delayMs) + " ms late, " + std::to_string(c.stallMs) + " ms stall: ";
        for (const char* command : { "GMOD\r", "GPC\r", "GMOD\r" }) {
            const Reply reply = Send(command);
            // An OK reply must carry this command's own answer; any other outcome must be a serial
            // time-out.
            if (reply.result == COMM_OK)
                EXPECT_EQ(reply.Text(), right(command)) << name << command;
            else
                EXPECT_EQ(reply.result, COMM_RS232_TIMEOUT) << name << command;
            if (c.expect != Either) {
                EXPECT_EQ(reply.result == COMM_OK, c.expect == Answered) << name << command;
            }
        }
        drive.ClearFaults();
        Reply after;
        after.result = COMM_RS232_TIMEOUT;
        // Up to 40 GPC queries while the drive works off what it queued; each must be a time-out
        // or the right 77, never another command's answer.
        for (int i = 0; i < 40 && after.result != COMM_OK; ++i) {
            after = Send("GPC\r");
            EXPECT_TRUE(after.result == COMM_RS232_TIMEOUT || after.Text() == "77\r") << name << after.Text();
        }
        EXPECT_EQ(after.Text(), "77\r") << name << "once the drive has caught up";
    }
}

TEST_F(TransactionIntegration, UsbCanRoadRepliesWithTwoOrFourValueBytes)
{
    OpenCan(COMM_CAN_USB2);
    Reply set = Send("SMOD3\r");
    ASSERT_EQ(set.result, COMM_OK);
    EXPECT_EQ(set.length, 64) << "the USB-CAN road leaves the length as it was";
    const CanFrame ack = set.Frame();
    EXPECT_EQ(ack.dataLength, 6u);
    // The acknowledgement is a 6-byte frame from node 6, since g_nCurNode is 6.
    EXPECT_EQ(std::vector<uint8_t>(ack.id, ack.id + 4), (std::vector<uint8_t> { 0, 0, 1, 1 }));
    // Byte 0 is the node (1 once node 1 answers below); bytes 2 and 3 are the command id plus
    // 0x8000, little-endian, as LinkLayerTest's Answer builds them; bytes 4 and 5 carry the value
    // 3.
    EXPECT_EQ(std::vector<uint8_t>(ack.data, ack.data + 6), (std::vector<uint8_t> { 6, 0, 42, 0x80, 3, 0 }));
    EXPECT_EQ(Send("GMOD\r").Value(), 3);

    ASSERT_EQ(Send("SPC-1500\r").result, COMM_OK);
    const Reply position = Send("GPC\r");
    // GPC is answered with 8 data bytes, so Value reads a 32-bit value.
    EXPECT_EQ(position.Frame().dataLength, 8u);
    EXPECT_EQ(position.Value(), -1500);
    // 4294967295 is 0xFFFFFFFF, which drive 6 stores as the 32-bit value -1.
    ASSERT_EQ(Send("SPC4294967295\r").result, COMM_OK);
    EXPECT_EQ(drive.Drive(6)->Parameter("GPC"), -1) << "an unsigned argument arrives bit for bit";

    // Changing the global node redirects the next requests to drive 1.
    g_nCurNode = 1;
    drive.Drive(1)->SetParameter("GMOD", 9);
    const Reply other = Send("GMOD\r");
    ASSERT_EQ(other.result, COMM_OK);
    EXPECT_EQ(other.Frame().data[0], 1);
    EXPECT_EQ(other.Value(), 9);

    // On CAN an unknown command is refused before anything is sent, unlike the serial road, which
    // sends it as it stands.
    EXPECT_EQ(Send("GQZX\r").result, COMM_ERR_UNKNOWN_COMMAND);
    drive.Drive(1)->SetKnown("GMOD", false);
    EXPECT_EQ(Send("GMOD\r").Value(), 2) << "a drive that does not know a command answers 2";
    drive.Drive(1)->SetKnown("GMOD", true);
    // With capacity 0 ENA is acknowledged, and the next GMOD still gets its own answer.
    EXPECT_EQ(Send("ENA\r", 0).result, COMM_OK);
    EXPECT_EQ(Send("GMOD\r").Value(), 9);
}

TEST_F(TransactionIntegration, UsbCanRoadFaults)
{
    OpenCan(COMM_CAN_USB1);
    drive.Drive(6)->SetParameter("GMOD", 4);
    drive.Drive(6)->SetParameter("GPC", 8);
    ASSERT_EQ(Send("GMOD\r").Value(), 4);

    FaultPlan plan;
    plan.silent = true;
    drive.SetFaults(SimChannel::Can, Once(plan));
    // A silent drive gives the CAN time-out code rather than the serial one.
    EXPECT_EQ(Send("GMOD\r").result, COMM_CAN_TIMEOUT);
    // Asked again at once, it is answered.
    drive.ClearRecords();
    EXPECT_EQ(Send("GMOD\r").Value(), 4);
    // Only one GMOD request reached the drive after the records were cleared, so the answered
    // query was not sent twice.
    EXPECT_EQ(drive.CanRequests().size(), 1u);
    ASSERT_EQ(Send("GPC\r").Value(), 8);

    // Arms one fault, sends GMOD under it, then a GPC whose reply is ignored, and returns GMOD's
    // reply.
    const auto once = [&](FaultPlan fault) {
        drive.SetFaults(SimChannel::Can, Once(fault));
        const Reply reply = Send("GMOD\r");
        Send("GPC\r");
        return reply;
    };
    plan = {};
    plan.wrongCommandId = true;
    EXPECT_EQ(once(plan).result, COMM_CAN_TIMEOUT) << "an answer to another command is no reply";

    plan = {};
    plan.wrongIdentifier = true;
    EXPECT_EQ(once(plan).result, COMM_CAN_TIMEOUT);

    plan = {};
    plan.wrongNode = true;
    EXPECT_EQ(once(plan).result, COMM_CAN_TIMEOUT) << "another node's answer is no reply";

    plan = {};
    plan.dlc = 4;
    // A 4-byte answer is still accepted as OK, but Value decodes only data lengths 6 and 8 and
    // gives none.
    const Reply cut = once(plan);
    EXPECT_EQ(cut.result, COMM_OK);
    EXPECT_EQ(cut.Frame().dataLength, 4u);
    EXPECT_EQ(cut.Value(), std::nullopt);
}

// A repeat of a request goes out at once. An answer that comes after the wait may stand for
// the repeat when it names the same node and command: the same quantity of the same drive,
// at most one reply wait older. Once it has come before the repeat, it is not taken. (The
// drive answers in order, so the repeat's own answer may come too late as well.)
TEST_F(TransactionIntegration, CanRoadsRepeatAtOnceAndTakeOnlyTheirNodesAndCommandsAnswer)
{
    // A busy machine may delay any answer past its wait: a time-out is always allowed, a
    // value only when it is the drive's for that query.
    const auto gmod = [&](std::initializer_list<int> allowed, const std::string& what) {
        const Reply reply = Send("GMOD\r");
        // value_or(-1) keeps a reply with no value from matching, since every allowed value is
        // positive.
        const bool ok = reply.result == COMM_CAN_TIMEOUT
            || (reply.result == COMM_OK && std::find(allowed.begin(), allowed.end(), reply.Value().value_or(-1)) != allowed.end());
        EXPECT_TRUE(ok) << what << ": " << reply.result << " " << reply.Value().value_or(-1);
    };
    for (const int type : { int(COMM_CAN_USB1), int(COMM_CAN_K8110) }) {
        OpenCan(type);
        drive.Drive(6)->SetParameter("GPC", 8);
        for (const int delayMs : { 100, 150, 300 }) {
            for (const auto pause : { 0ms, 400ms }) {
                const std::string what = std::to_string(type) + ", " + std::to_string(delayMs) + " ms late, asked again after "
                    + std::to_string(pause.count()) + " ms";
                drive.Drive(6)->SetParameter("GMOD", 4);
                FaultPlan late;
                late.delayMs = delayMs;
                drive.SetFaults(SimChannel::Can, Once(late));
                // The first query is late by delayMs; it may come back as 4 or time out.
                gmod({ 4 }, what);
                std::this_thread::sleep_for(pause);
                // GMOD changes to 5 so that an answer of 4 can only be the late answer to the
                // first query.
                drive.Drive(6)->SetParameter("GMOD", 5);
                drive.ClearRecords();
                // Asked at once, the late 4 may stand for the repeat; after 400 ms it came before
                // the repeat and must not be taken, so only 5 is allowed.
                gmod(pause == 0ms ? std::initializer_list<int> { 4, 5 } : std::initializer_list<int> { 5 }, what);
                EXPECT_TRUE(WaitFor([&] { return !drive.CanRequests().empty(); }, 10000)) << what << ": the repeat was written";
                // Waits long enough for the repeat's own late answer to come, so the GPC that
                // follows must be a time-out or 8, never a GMOD value.
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                const Reply settle = Send("GPC\r");
                EXPECT_TRUE(settle.result == COMM_CAN_TIMEOUT || settle.Value() == 8) << what << ": " << settle.result;
            }
        }
    }
}

TEST_F(TransactionIntegration, CardRoadRepliesAndChecksNodeAndCommand)
{
    OpenCan(COMM_CAN_K8110);
    drive.Drive(6)->SetParameter("GMOD", 4);
    Reply mode = Send("GMOD\r");
    ASSERT_EQ(mode.result, COMM_OK);
    // The card road writes back 11 as the length, where the USB-CAN road leaves 64.
    EXPECT_EQ(mode.length, 11);
    EXPECT_EQ(mode.Value(), 4);
    // Identifier 0x101 as the card's register bytes.
    const CanFrame frame = mode.Frame();
    EXPECT_EQ(std::vector<uint8_t>(frame.id, frame.id + 4), (std::vector<uint8_t> { 0, 0, 0x20, 0x20 }));
    ASSERT_EQ(Send("SPC-7\r").result, COMM_OK);
    EXPECT_EQ(Send("GPC\r").Value(), -7);

    // A fault ends GMOD's exchange; the next query is answered as usual.
    FaultPlan plan;
    plan.wrongNode = true;
    drive.SetFaults(SimChannel::Can, Once(plan));
    // The card reports a wrong node or wrong command as its own error code instead of timing out.
    EXPECT_EQ(Send("GMOD\r").result, COMM_ERR_WRONG_NODE);
    EXPECT_EQ(Send("GPC\r").Value(), -7);

    plan = {};
    plan.wrongCommandId = true;
    drive.SetFaults(SimChannel::Can, Once(plan));
    EXPECT_EQ(Send("GMOD\r").result, COMM_ERR_WRONG_COMMAND);
    EXPECT_EQ(Send("GPC\r").Value(), -7);

    plan = {};
    plan.silent = true;
    drive.SetFaults(SimChannel::Can, Once(plan));
    const Reply none = Send("GMOD\r");
    EXPECT_EQ(none.result, COMM_CAN_TIMEOUT);
    // A silent card leaves length at 0.
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(Send("GPC\r").Value(), -7);

    plan = {};
    plan.delayMs = 100;
    drive.SetFaults(SimChannel::Can, Once(plan));
    // The late answer comes 100 ms after the request; 200 ms later it has arrived but is not
    // taken.
    EXPECT_EQ(Send("GMOD\r").result, COMM_CAN_TIMEOUT);
    std::this_thread::sleep_for(200ms);
    drive.Drive(6)->SetParameter("GMOD", 5);
    EXPECT_EQ(Send("GMOD\r").Value(), 5) << "the late answer was drained before the request";

    EXPECT_EQ(Send("ENA\r", 0).result, COMM_OK);
    // A capacity of 13 gives COMM_ERR_REPLY_TOO_SMALL.
    EXPECT_EQ(Send("GMOD\r", 13).result, COMM_ERR_REPLY_TOO_SMALL);

    // A command sent as Setup sends it hears its acknowledgement within the answer wait, a
    // late one too; another command's answer is passed over.
    FaultPlan late, silent, another;
    late.delayMs = 30;
    silent.silent = true;
    another.wrongCommandId = true;
    // LinkSendCommand's answer is COMM_OK only for the acknowledgement that comes 30 ms late;
    // silence and another command's answer give the CAN time-out.
    for (const auto& [what, fault, heard] : { std::tuple { "30 ms late", late, COMM_OK },
             { "silent", silent, COMM_CAN_TIMEOUT }, { "another command", another, COMM_CAN_TIMEOUT } }) {
        drive.SetFaults(SimChannel::Can, Once(fault));
        EXPECT_EQ(LinkSendCommand(QStringLiteral("SPC3\r")).answer, heard) << what;
    }
}
