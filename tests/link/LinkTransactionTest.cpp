/*
 * Tests LinkTransactLocked, the call that writes one command over the channel named by g_nComType
 * and, when a reply is wanted, waits for it. The channel is a serial line played through a
 * pseudo-terminal, a CAN card, or a USB-CAN adapter. The fixture resets the command tables and
 * channel state and maps a fresh pty as the COM port. Each test then opens one channel and plays
 * the device: PtyDrive answers command lines from its own thread, and FakeCanBackend responders
 * answer CAN requests with frames built by DriveReply. Send records the result code, the returned
 * length, the elapsed milliseconds and a 64-byte record. Tests check these, what reached the
 * device, and which stale, late or stray answers are kept out of a reply.
 */
#include "link/CanFrameCodec.h"
#include "link/LinkAnswer.h"
#include "link/LinkLayer.h"
#include "link/LinkTransaction.h"
#include "link/SerialPort.h"
#include "platform/Tick.h"
#include "tests/link/FakeBus.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SerialChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <termios.h>
#include <vector>

namespace {
// COM number that SetUp maps the pty as and that OpenSerial opens.
constexpr int kCom = 5;
// Device index of the CAN card, passed both to Can() and to bus.At(); the USB adapter uses index 0
// instead.
constexpr int kCardIndex = 1;
// Node put in g_nCurNode; the tests expect it as the identifier of every CAN request and in byte 1
// of its data.
constexpr int kNode = 6;
constexpr uint32_t kLongWait = 5000; // upper bound of every wait: the machine may be busy

// Plays a drive on the master side of a pseudo-terminal: each command line (up to its CR)
// is handed to `answer`, whose text (if any) is written back. The answer may take its time.
class PtyDrive {
public:
    using Answer = std::function<std::string(const std::string& command)>;

    // The thread starts at once and keeps `pty` by reference, so the PtyPair must outlive the
    // drive. m_thread is declared last, so the mutex, list and flag are built before Run can touch
    // them.
    PtyDrive(const PtyPair& pty, Answer answer)
        : m_thread([this, &pty, answer = std::move(answer)] { Run(pty, answer); })
    {
    }
    // Run checks the flag only between reads, so the join waits for the current read and for any
    // answer still running, including a fault's sleep.
    ~PtyDrive()
    {
        m_stop = true;
        m_thread.join();
    }
    // Returns a copy taken under the lock, because the drive thread may still be appending.
    std::vector<std::string> Commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }

private:
    // Collects bytes and cuts out each line that ends in CR. A command is recorded before its
    // answer is computed, so Commands() shows it even while a delayed answer sleeps. Answering
    // runs on this same thread, so nothing more is read meanwhile, as with a single drive.
    void Run(const PtyPair& pty, const Answer& answer)
    {
        std::string pending;
        while (!m_stop) {
            pending += pty.Read(1, 10);
            // Handles every complete line in `pending` and leaves a partial one there for the next
            // read.
            for (size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
                const std::string command = pending.substr(0, cr + 1);
                pending.erase(0, cr + 1);
                {
                    std::lock_guard lock(m_mutex);
                    m_commands.push_back(command);
                }
                // An empty answer writes nothing, which is how a dropped reply is modelled.
                const std::string reply = answer(command);
                if (!reply.empty())
                    pty.Write(reply);
            }
        }
    }

    // Mutable so the const Commands() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    // Atomic because the destructor sets it from another thread.
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// A drive's reply frame on the bus: {node, 0, (id + 0x8000) little-endian, value}.
CanMessage DriveReply(int node, int cmdId, int32_t value, int width = 2, uint32_t identifier = 0x101)
{
    // Example: node 6, cmdId 43, value 300, width 2 gives answered 0x802B, length 6 and data {6,
    // ?, 0x2B, 0x80, 0x2C, 0x01}. With width 4 and value -5 the last four bytes are FB FF FF FF
    // and the length is 8.
    const uint16_t answered = static_cast<uint16_t>(cmdId + 0x8000);
    CanMessage msg;
    msg.id = identifier;
    msg.length = static_cast<uint8_t>(4 + width);
    msg.data[0] = static_cast<uint8_t>(node);
    msg.data[2] = static_cast<uint8_t>(answered & 0xFF);
    msg.data[3] = static_cast<uint8_t>(answered >> 8);
    for (int i = 0; i < width; ++i)
        msg.data[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return msg;
}

// Requests carry their byte count in data[0], the node in data[1] and the command id little-endian
// in data[2..3], e.g. {4, 6, 43, 0}.
int RequestNode(const CanMessage& sent) { return sent.data[1]; }
int RequestCommand(const CanMessage& sent) { return sent.data[2] | (sent.data[3] << 8); }

// Answers every request with the given value, as the addressed drive.
FakeCanBackend::Responder Answering(int32_t value)
{
    // Echoes the request's node and command, so the reply matches whatever was asked.
    return [value](const CanMessage& sent) {
        return std::vector<CanMessage> { DriveReply(RequestNode(sent), RequestCommand(sent), value) };
    };
}

// `length` is the capacity going in and the returned length coming out; `ms` is the time the call
// took.
struct Outcome {
    CommResult result = 0;
    int length = 0;
    uint32_t ms = 0;
    std::vector<uint8_t> record;

    // Reads only `length` bytes, the count a serial reply reports.
    std::string Text() const { return std::string(reinterpret_cast<const char*>(record.data()), static_cast<size_t>(length)); }
    // Reinterprets the start of the record as the CanFrame a CAN channel returns.
    CanFrame Frame() const
    {
        CanFrame frame {};
        std::memcpy(&frame, record.data(), sizeof frame);
        return frame;
    }
    // The signed 16-bit value from data bytes 4 and 5, little-endian, as DriveReply writes it with
    // width 2; -300 comes back as 0xD4, 0xFE.
    int16_t Value16() const { return static_cast<int16_t>(record[offsetof(CanFrame, data) + 4] | (record[offsetof(CanFrame, data) + 5] << 8)); }
};

// The record is filled with `fill` (0xAA by default), so bytes the call never wrote stay
// distinguishable from bytes it zeroed. The tests pass a capacity of 0 when no reply is wanted.
Outcome Send(const char* command, int capacity = 64, uint8_t fill = 0xAA)
{
    Outcome out;
    out.record.assign(64, fill);
    out.length = capacity;
    const uint32_t start = GetTickCount();
    out.result = LinkTransactLocked(QString::fromLatin1(command), out.record.data(), &out.length);
    out.ms = GetTickCount() - start;
    return out;
}

// An unanswered transaction: it gave up no sooner than its wait, long before the test's
// own, and zeroed the record.
void ExpectTimedOut(const Outcome& out, CommResult result, uint32_t minMs)
{
    // The kLongWait bound separates a proper time-out from a hang.
    EXPECT_EQ(out.result, result);
    EXPECT_GE(out.ms, minMs);
    EXPECT_LT(out.ms, kLongWait);
    EXPECT_EQ(out.record, std::vector<uint8_t>(64, 0)) << "the record was zeroed";
}

// A FakeBus and a fresh pty per test. TearDown closes every channel, so each test starts with none
// open.
class LinkTransactionTest : public ::testing::Test {
protected:
    // The tables and channel state are reset before LinkInit. The pty is mapped as COM kCom before
    // any test opens the serial channel.
    void SetUp() override
    {
        InitCommandTables();
        ResetLinkChannels();
        g_nCurNode = kNode;
        g_nVciDevType = 4;
        LinkInit();
        pty = std::make_unique<PtyPair>();
        pty->MapAsCom(kCom);
    }
    void TearDown() override
    {
        // Resumes reception in case a test paused it and failed before resuming.
        LinkPauseReceive(false);
        CloseLinkChannels();
    }

    void OpenSerial()
    {
        OpenSerialChannel(kCom);
    }
    // EXPECT rather than ASSERT, so a build failure is reported while the settings are still
    // returned.
    static CanSettings Can(int device)
    {
        CanSettings settings;
        EXPECT_TRUE(BuildCanSettings(device, 500, "00000000", "FFFFFFFF", &settings));
        return settings;
    }
    // Sets the open flag and g_nComType by hand after opening, because the transaction dispatches
    // on those globals.
    std::shared_ptr<FakeCanBackend> OpenCard()
    {
        const CanSettings settings = Can(kCardIndex);
        EXPECT_EQ(LinkOpenChannel(COMM_CAN_K8110, &settings), 1);
        g_bCanK8110Open = 1;
        g_nComType = COMM_CAN_K8110;
        return bus.At(kCardIndex);
    }
    // g_nVciDevType must match the adapter type before the channel opens.
    std::shared_ptr<FakeCanBackend> OpenUsb(int type = COMM_CAN_USB2)
    {
        g_nVciDevType = VciDeviceTypeOf(type);
        const CanSettings settings = Can(0);
        EXPECT_EQ(LinkOpenChannel(type, &settings), 1);
        g_bCanUsbOpen = 1;
        g_nComType = type;
        return bus.At(0);
    }

    FakeBus bus;
    std::unique_ptr<PtyPair> pty;
};
}

TEST_F(LinkTransactionTest, AnUnknownChannelTypeSendsNothing)
{
    OpenSerial();
    // None of these values is a known channel type. The capacity stays at 64, and the empty pty
    // read below shows that nothing was written, even though the serial port is open.
    for (int type : { -1, 1, 15, 21, 255 }) {
        g_nComType = type;
        const Outcome out = Send("GV\r");
        EXPECT_EQ(out.result, COMM_ERR_UNKNOWN_CHANNEL) << type;
        EXPECT_EQ(out.length, 64) << type;
    }
    EXPECT_EQ(pty->Read(1, 50), "");
}

// ---- Serial line --------------------------------------------------------------------------

TEST_F(LinkTransactionTest, SerialReplyIsTheTextAfterTheHashUpToTheCR)
{
    // The reply "#123\r\n" comes back as "123\r": the '#' and the LF are dropped, the CR is kept,
    // and the length is 4.
    OpenSerial();
    PtyDrive drive(*pty, [](const std::string& command) { return command == "GV\r" ? "#123\r\n" : "#ERR2\r\n"; });
    const Outcome out = Send("GV\r");
    ASSERT_EQ(out.result, COMM_OK);
    EXPECT_EQ(out.length, 4);
    EXPECT_EQ(out.Text(), "123\r");
    EXPECT_EQ(out.record[4], 0) << "the rest of the record is zeroed";
    EXPECT_EQ(out.record[63], 0);

    // The command text goes out as it stands, known to the table or not.
    EXPECT_EQ(Send("xyz12 \r").Text(), "ERR2\r");
    // Both command texts reached the drive unchanged and in order.
    EXPECT_EQ(drive.Commands(), (std::vector<std::string> { "GV\r", "xyz12 \r" }));
}

// A capacity of 8 holds 7 of the 10 digits plus a zero at index 7; byte 8 keeps the 0xAA fill. A
// capacity of 1 holds only the zero, so the length is 0.
TEST_F(LinkTransactionTest, SerialReplyLongerThanTheRecordLeavesRoomForTheTerminatingZero)
{
    OpenSerial();
    PtyDrive drive(*pty, [](const std::string&) { return "#1234567890\r\n"; });
    const Outcome out = Send("GV\r", 8);
    ASSERT_EQ(out.result, COMM_OK);
    EXPECT_EQ(out.length, 7);
    EXPECT_EQ(out.Text(), "1234567");
    EXPECT_EQ(out.record[7], 0);
    EXPECT_EQ(out.record[8], 0xAA) << "nothing beyond the capacity is touched";

    const Outcome one = Send("GV\r", 1);
    EXPECT_EQ(one.result, COMM_OK);
    EXPECT_EQ(one.length, 0);
    EXPECT_EQ(one.record[0], 0);
}

TEST_F(LinkTransactionTest, SerialWithoutReplyWantedReturnsAtOnce)
{
    // A null record with a length of 0 counts as no reply wanted, so the call returns well before
    // the half-second reply wait.
    OpenSerial();
    int length = 0;
    const uint32_t start = GetTickCount();
    EXPECT_EQ(LinkTransactLocked(QStringLiteral("ENA\r"), nullptr, &length), COMM_OK);
    EXPECT_LT(GetTickCount() - start, 400u) << "no reply wait";
    EXPECT_EQ(length, 0);
    EXPECT_EQ(pty->Read(4, kLongWait), "ENA\r");
    EXPECT_EQ(LinkTransactLocked(QStringLiteral("DIS\r"), nullptr, nullptr), COMM_OK) << "no length is no reply";
    EXPECT_EQ(pty->Read(4, kLongWait), "DIS\r");
}

// 495 rather than 500 allows for the granularity of the tick count.
TEST_F(LinkTransactionTest, SerialSilenceTimesOutAfterHalfASecond)
{
    OpenSerial();
    const Outcome out = Send("GV\r");
    ExpectTimedOut(out, COMM_RS232_TIMEOUT, 495u);
    EXPECT_EQ(out.length, 0);
}

TEST_F(LinkTransactionTest, SerialRefusalsBeforeAnythingIsSent)
{
    // Checked before the port is opened.
    EXPECT_EQ(Send("GV\r").result, COMM_ERR_RS232_NOT_OPEN);
    OpenSerial();
    // A negative capacity, and a null record with a positive length, are both refused. The empty
    // pty read shows the command was never written.
    EXPECT_EQ(Send("GV\r", -1).result, COMM_ERR_REPLY_TOO_SMALL);
    int length = 64;
    EXPECT_EQ(LinkTransactLocked(QStringLiteral("GV\r"), nullptr, &length), COMM_ERR_REPLY_TOO_SMALL);
    EXPECT_EQ(pty->Read(1, 50), "");
}

TEST_F(LinkTransactionTest, SerialPortThatCannotBeExaminedIsResultEight)
{
    // No serial channel was opened, so the link has no port to look at.
    g_bRs232Open = 1; // the flag says open, the port is not
    g_nComType = COMM_RS232;
    EXPECT_EQ(Send("ENA\r", 0).result, COMM_RS232_RX_UNAVAILABLE);
    const Outcome out = Send("GV\r");
    EXPECT_EQ(out.result, COMM_RS232_TIMEOUT) << "with a reply wanted the wait runs out";
    EXPECT_GE(out.ms, 495u);
    EXPECT_EQ(out.length, 0);
}

// With output suspended the write times out. With a reply wanted the result is the reply time-out
// instead; the upper bound of 2*kLongWait leaves room for both waits.
TEST_F(LinkTransactionTest, SerialWriteFailureIsResultFourOrATimeout)
{
    OpenSerial();
    // Output held (as by a flow-control stop the port never recovers from): the command
    // cannot be written within the write time-out.
    ASSERT_EQ(::tcflow(g_hSerialPort, TCOOFF), 0);
    // TCOOFF suspends output on the port descriptor; TCOON below lets it flow again so that
    // closing the port is not held up.
    EXPECT_EQ(Send("ENA\r", 0).result, COMM_RS232_SEND_FAILED);
    const Outcome out = Send("GV\r");
    EXPECT_EQ(out.result, COMM_RS232_TIMEOUT);
    EXPECT_GE(out.ms, 495u);
    EXPECT_LT(out.ms, 2 * kLongWait);
    EXPECT_EQ(out.length, 0);
    ::tcflow(g_hSerialPort, TCOON);
}

// After the first GV times out, its late answer (6 bytes) and a stray "#9" (2 more) reach the
// receive side, as g_nSerialRxWrite shows. The next command must get its own "222\r", never
// "111\r" and never text spliced onto "#9".
TEST_F(LinkTransactionTest, SerialLateReplyToAnEarlierCommandIsNeverTheNextReply)
{
    OpenSerial();
    EXPECT_EQ(Send("GV\r").result, COMM_RS232_TIMEOUT);
    EXPECT_EQ(pty->Read(3, kLongWait), "GV\r");
    pty->Write("#111\r\n"); // the drive answers at last
    ASSERT_TRUE(WaitFor([] { return g_nSerialRxWrite >= 6; }, kLongWait));
    // A half-seen reply as well: the '#' of a reply whose line end never came.
    pty->Write("#9");
    ASSERT_TRUE(WaitFor([] { return g_nSerialRxWrite >= 8; }, kLongWait));

    PtyDrive drive(*pty, [](const std::string&) { return "#222\r\n"; });
    const Outcome out = Send("GMOD\r");
    ASSERT_EQ(out.result, COMM_OK);
    EXPECT_EQ(out.Text(), "222\r");
}

// With reception paused the late answer waits in the port's queue. Once reception resumes the
// transaction must purge it, so GMOD gets "222\r".
TEST_F(LinkTransactionTest, SerialLateReplyStillInThePortQueueIsPurged)
{
    OpenSerial();
    LinkPauseReceive(true);
    pty->Write("#111\r\n");
    ASSERT_TRUE(WaitFor([] { return SerialQueuedBytes() == 6; }, kLongWait));
    LinkPauseReceive(false);
    PtyDrive drive(*pty, [](const std::string&) { return "#222\r\n"; });
    EXPECT_EQ(Send("GMOD\r").Text(), "222\r");
}

// ENA is sent without waiting, and its "#OK" comes 15 ms late. GV still gets "77\r", because the
// unclaimed acknowledgement is not taken as GV's reply.
TEST_F(LinkTransactionTest, SerialAnswerToACommandSentWithoutWaitingIsNotTheNextReply)
{
    OpenSerial();
    // The drive acknowledges every command, the first one a little late; being one drive, it
    // reads the next command only after that.
    PtyDrive drive(*pty, [](const std::string& command) {
        if (command == "ENA\r") {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            return std::string("#OK\r\n");
        }
        return std::string("#77\r\n");
    });
    EXPECT_EQ(Send("ENA\r", 0).result, COMM_OK);
    const Outcome out = Send("GV\r");
    ASSERT_EQ(out.result, COMM_OK);
    EXPECT_EQ(out.Text(), "77\r");
    EXPECT_EQ(drive.Commands(), (std::vector<std::string> { "ENA\r", "GV\r" }));
}

// A drive that answers each command with its own text ("#GV\r\n" for "GV\r"), except that
// the first time a command named in `faults` comes, it answers another way: "drop" (no
// answer), "garble" (the '#' corrupted), after a delay in milliseconds (the drive reads
// nothing meanwhile, as one drive does), or both ("garble600").
PtyDrive::Answer FaultyDrive(std::map<std::string, std::string> faults)
{
    // Mutable because entries are consumed as they fire.
    return [faults = std::move(faults)](const std::string& command) mutable {
        // "GV\r" becomes "GV\r\n", with the fault looked up under "GV".
        const std::string own = command.substr(0, command.size() - 1) + "\r\n";
        const auto fault = faults.find(command.substr(0, command.size() - 1));
        if (fault == faults.end())
            return "#" + own;
        // "a,b": a for this command, b for its next time.
        const size_t comma = fault->second.find(',');
        // Worked example for "drop,,drop,,,drop": successive GVs get drop, answer, drop, answer,
        // answer, drop. After that the entry is erased and GV is always answered. An empty `how`
        // means answer at once.
        std::string how = fault->second.substr(0, comma);
        if (comma == std::string::npos)
            faults.erase(fault);
        else
            fault->second.erase(0, comma + 1);
        if (how == "drop")
            return std::string();
        // "=OK" replaces the drive's own text with "OK".
        if (how.starts_with('='))
            return "#" + how.substr(1) + "\r\n";
        // "garble600" sleeps 600 ms, then answers "$GV\r\n"; a plain "garble" does not sleep.
        const bool garble = how.starts_with("garble");
        if (garble)
            how.erase(0, 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(how.empty() ? 0 : std::stoi(how)));
        return (garble ? "$" : "#") + own;
    };
}

// Serial answers are counted in order: whatever happened to the answers before it, a query
// gets its own answer or none, never another's; and every command is written at once.
TEST_F(LinkTransactionTest, SerialAnswersAreCountedInOrder)
{
    const struct {
        const char* name;
        std::map<std::string, std::string> faults;
        std::vector<std::pair<const char*, const char*>> steps; // command (0: sent without waiting; +ms: a quiet line), its answer ("-": none)
    } cases[] = {
        { "a late answer is dropped", { { "GV", "600" } }, { { "GV", "-" }, { "GM", "GM" }, { "GC", "GC" } } },
        { "answers owed come first, then its own", { { "GV", "700" } }, { { "GV", "-" }, { "GM", "GM" } } },
        { "the answer of a command nobody waits for", { { "ENA", "15" } }, { { "ENA0", "" }, { "GM", "GM" } } },
        { "a garbled answer counts as one", { { "GV", "garble" } }, { { "GV", "-" }, { "GM", "GM" } } },
        { "a late garbled answer just before the next one's", { { "GV", "garble600" } }, { { "GV", "-" }, { "GM", "GM" } } },
        { "a lost answer is found again by the type name", { { "GV", "drop" } },
            { { "GDTN1", "GDTN1" }, { "GV", "-" }, { "GM", "-" }, { "GC", "GC" }, { "GT", "GT" } } },
        { "an acknowledgement after a lost query's answer is the command's", { { "GV", "drop" }, { "V5", "=OK" } },
            { { "GV", "-" }, { "V5", "OK" }, { "GM", "GM" } } },
        { "a query asked again after its answer was lost takes the answer that came", { { "GV", "drop,,drop,,,drop" } },
            { { "GDTN1", "GDTN1" }, { "GV", "-" }, { "GV", "GV" }, { "GV", "-" }, { "GV", "GV" }, { "GV", "GV" }, { "GV", "-" }, { "GV", "GV" }, { "GM", "-" }, { "GC", "GC" } } },
        { "a stall after a quiet spell keeps what is owed", { { "GV", "6300" } },
            { { "GM", "GM" }, { "+4000", "" }, { "GV", "-" }, { "+5600", "" }, { "GC", "GC" } } },
    };
    // Each case gets a fresh serial channel and drive. A command ending in '0' is sent without the
    // '0' and with a capacity of 0, and it expects "". Any failure reads as "-", and other
    // expected answers gain the CR the reply keeps.
    for (const auto& c : cases) {
        OpenSerial();
        PtyDrive drive(*pty, FaultyDrive(c.faults));
        std::vector<std::string> written;
        for (const auto& [command, answer] : c.steps) {
            // A "+ms" step only lets the line stay quiet.
            if (*command == '+') {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(command + 1)));
                continue;
            }
            std::string text = command;
            const bool wanted = text.back() != '0';
            if (!wanted)
                text.pop_back();
            written.push_back(text + "\r");
            const Outcome out = Send((text + "\r").c_str(), wanted ? 64 : 0);
            const std::string got = out.result == COMM_OK ? (wanted ? out.Text() : "") : "-";
            EXPECT_EQ(got, *answer == '-' || !*answer ? std::string(answer) : std::string(answer) + "\r")
                << c.name << ": " << text;
        }
        // Gives the drive time to record the last command.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::string> seen = drive.Commands();
        // At most one later repeat of GDTN1 is removed, because the link may ask it again on its
        // own. The first is kept, since the test wrote it itself.
        if (const auto again = std::find(seen.begin() + 1, seen.end(), "GDTN1\r"); again != seen.end())
            seen.erase(again); // the type-name question, asked again
        EXPECT_EQ(seen, written) << c.name << ": every command is written";
    }
}

// The write of all settings hears each acknowledgement in its order, however late within
// the reply wait, and names a refusal and a missing answer exactly.
TEST_F(LinkTransactionTest, SentCommandsHearTheirAnswersInOrder)
{
    // The five commands go out 20 ms apart, with no wait for answers. S1, S2 and S4 are answered
    // 40 ms late, and S3 is never answered.
    OpenSerial();
    PtyDrive drive(*pty, FaultyDrive({ { "S1", "40" }, { "S2", "40" }, { "S3", "drop" }, { "S4", "40" } }));
    std::vector<SentCommand> sent;
    for (const char* command : { "S1\r", "S2\r", "S3\r", "S4\r", "S5\r" }) {
        sent.push_back(LinkSendCommand(QString::fromLatin1(command)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One deadline is shared by all five collections.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWait);
    std::vector<std::string> heard;
    for (SentCommand& one : sent) {
        LinkCollectAnswer(one, until);
        heard.push_back(one.answer == COMM_OK ? one.text.toStdString() : "-");
    }
    // Answers are matched in arrival order. With S3's answer lost, the third collector gets "S4\r"
    // and the fourth "S5\r", and the last hears nothing.
    EXPECT_EQ(heard, (std::vector<std::string> { "S1\r", "S2\r", "S4\r", "S5\r", "-" }))
        << "late answers are all heard; a dropped one leaves the count of missing answers right";
}

// A Stop is written at once after a lost, garbled or late answer, whatever is still owed.
TEST_F(LinkTransactionTest, StopGoesOutAfterALostGarbledOrLateAnswer)
{
    // Each fault makes the first GM time out: no answer, a '$' instead of '#', or an answer past
    // the half-second wait.
    for (const char* fault : { "drop", "garble", "700" }) {
        OpenSerial();
        PtyDrive drive(*pty, FaultyDrive({ { "GM", fault } }));
        EXPECT_EQ(Send("GM\r").result, COMM_RS232_TIMEOUT) << fault;
        std::atomic<bool> polling { true };
        // Another thread keeps polling GM while the main thread sends V0. The check below needs V0
        // to have reached the drive despite the polling.
        std::thread poll([&] {
            while (polling)
                Send("GM\r");
        });
        ASSERT_TRUE(WaitFor([&] { return drive.Commands().size() >= 2; }, kLongWait));
        Send("V0\r");
        polling = false;
        poll.join();
        const auto seen = drive.Commands();
        EXPECT_NE(std::find(seen.begin(), seen.end(), "V0\r"), seen.end()) << fault << ": V0 was written";
    }
}

// ---- CAN card ----------------------------------------------------------------------------

TEST_F(LinkTransactionTest, CardSendsTheRequestAndReturnsTheReplyFrame)
{
    const auto fake = OpenCard();
    ASSERT_TRUE(fake);
    fake->SetResponder(Answering(300));
    // The card returns the frame as received: 11 bytes for a standard frame, 13 for an extended
    // one.
    const Outcome out = Send("GMOD\r");
    ASSERT_EQ(out.result, COMM_OK);
    EXPECT_EQ(out.length, 11) << "a standard frame";
    const CanFrame reply = out.Frame();
    EXPECT_EQ(reply.dataLength, 6u);
    EXPECT_EQ(reply.extended, 0u);
    // Identifier 0x101 in the card's register image.
    EXPECT_EQ(std::vector<uint8_t>(reply.id, reply.id + 4), (std::vector<uint8_t> { 0, 0, 0x20, 0x20 }));
    EXPECT_EQ(std::vector<uint8_t>(reply.data, reply.data + 8), (std::vector<uint8_t> { 6, 0, 43, 0x80, 0x2C, 0x01, 0, 0 }));

    const auto sent = fake->Transmitted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, static_cast<uint32_t>(kNode)) << "the register image is the node's identifier";
    EXPECT_FALSE(sent[0].extended);
    ASSERT_EQ(sent[0].length, 4);
    // GMOD goes out as command 43 with no argument, so the byte count is 4. SPC-1 below carries
    // its argument as four little-endian bytes, which makes 8.
    EXPECT_EQ(std::vector<uint8_t>(sent[0].data, sent[0].data + 4), (std::vector<uint8_t> { 4, kNode, 43, 0 }));

    fake->SetResponder([](const CanMessage& sent) {
        CanMessage ext = DriveReply(RequestNode(sent), RequestCommand(sent), -5, 4, 0x1ABCDE01);
        ext.extended = true;
        return std::vector<CanMessage> { ext };
    });
    const Outcome extended = Send("SPC-1\r");
    ASSERT_EQ(extended.result, COMM_OK);
    EXPECT_EQ(extended.length, 13);
    EXPECT_EQ(extended.Frame().extended, 1u);
    EXPECT_EQ(extended.Frame().dataLength, 8u);
    const auto request = fake->Transmitted().back();
    EXPECT_EQ(std::vector<uint8_t>(request.data, request.data + request.length),
              (std::vector<uint8_t> { 8, kNode, 26, 0, 0xFF, 0xFF, 0xFF, 0xFF }));
}

TEST_F(LinkTransactionTest, CardReplyFromAnotherNodeOrForAnotherCommand)
{
    const auto fake = OpenCard();
    fake->SetResponder([](const CanMessage& sent) {
        return std::vector<CanMessage> { DriveReply(5, RequestCommand(sent), 1) };
    });
    Outcome out = Send("GMOD\r");
    EXPECT_EQ(out.result, COMM_ERR_WRONG_NODE);
    EXPECT_EQ(out.length, 11);

    fake->SetResponder([](const CanMessage& sent) {
        return std::vector<CanMessage> { DriveReply(RequestNode(sent), RequestCommand(sent) + 1, 1) };
    });
    out = Send("GV\r");
    EXPECT_EQ(out.result, COMM_ERR_WRONG_COMMAND);
}

TEST_F(LinkTransactionTest, CardSilenceTimesOutAfterFiftyMilliseconds)
{
    OpenCard();
    const Outcome out = Send("GMOD\r");
    EXPECT_EQ(out.result, COMM_CAN_TIMEOUT);
    EXPECT_EQ(out.length, 0);
    EXPECT_GE(out.ms, 50u);
    EXPECT_LT(out.ms, kLongWait);
    EXPECT_EQ(out.record, std::vector<uint8_t>(64, 0));
}

TEST_F(LinkTransactionTest, CardDrainsWhatCameBeforeTheRequestUnlessNoReplyIsWanted)
{
    const auto fake = OpenCard();
    fake->Inject(DriveReply(kNode, 43, 1)); // a late answer to an earlier GMOD
    ASSERT_TRUE(WaitFor([&] { return fake->Pending() == 1; }, kLongWait));
    EXPECT_EQ(Send("GMOD\r", 0).result, COMM_OK);
    EXPECT_EQ(fake->Pending(), 1) << "nothing is drained when no reply is wanted";

    fake->SetResponder(Answering(2));
    const Outcome out = Send("GMOD\r");
    ASSERT_EQ(out.result, COMM_OK);
    EXPECT_EQ(out.Value16(), 2);
}

TEST_F(LinkTransactionTest, CardRefusalsAndAdapterFailures)
{
    g_nComType = COMM_CAN_K8110;
    // g_nComType names the card, but the card is not open yet.
    EXPECT_EQ(Send("GMOD\r").result, COMM_ERR_CAN_NOT_OPEN);
    const auto fake = OpenCard();
    fake->SetResponder(Answering(1));
    // Every capacity here is refused, while 24 below is accepted. These refusals, and the unknown
    // command, come before anything is transmitted.
    for (int length : { 1, 13, 14, 23, -1 })
        EXPECT_EQ(Send("GMOD\r", length).result, COMM_ERR_REPLY_TOO_SMALL) << length;
    EXPECT_EQ(Send("NOPE\r").result, COMM_ERR_UNKNOWN_COMMAND);
    EXPECT_TRUE(fake->Transmitted().empty()) << "nothing was sent";
    EXPECT_EQ(Send("GMOD\r", 24).result, COMM_OK) << "a CanFrame is enough";

    // A refused transmit fails the same way with or without a reply wanted.
    fake->RefuseTransmit(true);
    EXPECT_EQ(Send("GMOD\r").result, COMM_CAN_SEND_FAILED);
    EXPECT_EQ(Send("ENA\r", 0).result, COMM_CAN_SEND_FAILED);
}

TEST_F(LinkTransactionTest, CardThatCannotBeDrainedWithinATenthOfASecond)
{
    // The drain gives up after at least 100 ms and reports RX_UNAVAILABLE, and the request is
    // never transmitted.
    const auto fake = OpenCard();
    // So many frames that reading them one by one takes far longer than 100 ms.
    for (int i = 0; i < 60000; ++i)
        fake->Inject(DriveReply(kNode, 43, i));
    const Outcome out = Send("GMOD\r");
    EXPECT_EQ(out.result, COMM_CAN_RX_UNAVAILABLE);
    EXPECT_GE(out.ms, 100u);
    EXPECT_TRUE(fake->Transmitted().empty());
}

// ---- USB-CAN adapter ---------------------------------------------------------------------

TEST_F(LinkTransactionTest, UsbCanReturnsTheReplyRecordOnEveryAdapterType)
{
    // Unlike the card, the adapter leaves the length at its capacity, and its identifier bytes
    // read {0, 0, 1, 1}.
    for (int type : { int(COMM_CAN_USB2), int(COMM_CAN_USB1), int(COMM_CAN_USB_E_U), int(COMM_CAN_USB_2E_U) }) {
        const auto fake = OpenUsb(type);
        ASSERT_TRUE(fake) << type;
        fake->SetResponder(Answering(-300));
        const Outcome out = Send("GMOD\r");
        ASSERT_EQ(out.result, COMM_OK) << type;
        EXPECT_EQ(out.length, 64) << "the length stays as it was";
        const CanFrame reply = out.Frame();
        EXPECT_EQ(reply.dataLength, 6u);
        EXPECT_EQ(std::vector<uint8_t>(reply.id, reply.id + 4), (std::vector<uint8_t> { 0, 0, 1, 1 }));
        EXPECT_EQ(out.Value16(), -300);
        EXPECT_EQ(g_nExpectedCmdId, 0) << "a delivered reply is no longer expected";

        const auto sent = fake->Transmitted();
        ASSERT_EQ(sent.size(), 1u) << type;
        EXPECT_EQ(sent[0].id, static_cast<uint32_t>(kNode));
        EXPECT_EQ(std::vector<uint8_t>(sent[0].data, sent[0].data + sent[0].length),
                  (std::vector<uint8_t> { 4, kNode, 43, 0 }));
        // Closes the device opened for this type before the loop opens the next one.
        VCI_CloseDevice(static_cast<uint32_t>(g_nVciDevType.load()), 0);
    }
}

TEST_F(LinkTransactionTest, UsbCanSendsUnsignedArgumentsBitForBit)
{
    // 4294967295 fills 32 bits, so it goes out as FF FF FF FF, the same bytes SPC-1 produced on
    // the card.
    const auto fake = OpenUsb();
    fake->SetResponder(Answering(0));
    ASSERT_EQ(Send("SPC4294967295\r").result, COMM_OK);
    const auto sent = fake->Transmitted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(sent[0].data, sent[0].data + sent[0].length),
              (std::vector<uint8_t> { 8, kNode, 26, 0, 0xFF, 0xFF, 0xFF, 0xFF }));
}

TEST_F(LinkTransactionTest, UsbCanRefusalsAndSendFailure)
{
    // The adapter is not open yet.
    g_nComType = COMM_CAN_USB1;
    EXPECT_EQ(Send("GMOD\r").result, COMM_ERR_CAN_NOT_OPEN);
    const auto fake = OpenUsb();
    for (int length : { 1, 13, 14, 23, -5 })
        EXPECT_EQ(Send("GMOD\r", length).result, COMM_ERR_REPLY_TOO_SMALL) << length;
    int length = 64;
    // A null record with a positive length is refused here as on the serial line.
    EXPECT_EQ(LinkTransactLocked(QStringLiteral("GMOD\r"), nullptr, &length), COMM_ERR_REPLY_TOO_SMALL);
    EXPECT_EQ(Send("G1\r").result, COMM_ERR_UNKNOWN_COMMAND);
    EXPECT_TRUE(fake->Transmitted().empty());

    fake->RefuseTransmit(true);
    EXPECT_EQ(Send("GMOD\r").result, COMM_CAN_SEND_FAILED);
    VciErrorRecord error {};
    // Reading the error afterwards finds none; the test takes this to mean the transaction already
    // fetched it.
    VCI_ReadErrInfo(4, 0, 0, &error);
    EXPECT_EQ(error.ErrCode, VCI_ERR_NONE) << "the transaction fetched the adapter's error";
    EXPECT_EQ(Send("ENA\r", 0).result, COMM_CAN_SEND_FAILED);
}

TEST_F(LinkTransactionTest, UsbCanSilenceTimesOutAfterEightyMilliseconds)
{
    OpenUsb();
    // 79 rather than 80 allows for tick granularity.
    ExpectTimedOut(Send("GMOD\r"), COMM_CAN_TIMEOUT, 79u);
    EXPECT_EQ(g_nExpectedCmdId, 43) << "the unanswered command stays expected";
}

TEST_F(LinkTransactionTest, UsbCanWithoutReplyWantedNeitherClearsNorWaits)
{
    // While reception is paused, a send with no reply wanted transmits but neither drains the
    // pending frame nor waits.
    const auto fake = OpenUsb();
    LinkPauseReceive(true); // frames stay in the adapter
    fake->Inject(DriveReply(kNode, 43, 1));
    ASSERT_TRUE(WaitFor([&] { return fake->Pending() == 1; }, kLongWait));
    EXPECT_EQ(Send("ENA\r", 0).result, COMM_OK);
    EXPECT_EQ(fake->Pending(), 1);
    ASSERT_EQ(fake->Transmitted().size(), 1u);

    // With a reply wanted, what the adapter holds from before the request is cleared.
    EXPECT_EQ(Send("GMOD\r").result, COMM_CAN_TIMEOUT);
    EXPECT_EQ(fake->Pending(), 0);
}

TEST_F(LinkTransactionTest, UsbCanFramesReceivedBeforeTheRequestAreNeverItsReply)
{
    // The receive side has already stored the stale frame (g_nCanRxWrite is 1). It predates the
    // request, so the reply read must be 2.
    const auto fake = OpenUsb();
    fake->Inject(DriveReply(kNode, 43, 1)); // a late answer to an earlier GMOD
    ASSERT_TRUE(WaitFor([] { return g_nCanRxWrite == 1; }, kLongWait));
    fake->SetResponder(Answering(2));
    const Outcome out = Send("GMOD\r");
    ASSERT_EQ(out.result, COMM_OK);
    EXPECT_EQ(out.Value16(), 2);
}

TEST_F(LinkTransactionTest, UsbCanSkipsAnswersToOtherCommandsAndWrongIdentifiers)
{
    const auto fake = OpenUsb();
    // Four frames come back in one burst, and only the last answers the request. Reading stops one
    // past it, at before + 4.
    fake->SetResponder([](const CanMessage& sent) {
        const int node = RequestNode(sent);
        return std::vector<CanMessage> {
            DriveReply(node, 42, 7),                          // another command's answer
            DriveReply(node, RequestCommand(sent), 8, 2, 0x102), // not a reply identifier
            DriveReply(node + 1, RequestCommand(sent), 6),    // another node's answer
            DriveReply(node, RequestCommand(sent), 9),
        };
    });
    const int before = g_nCanRxWrite;
    const Outcome out = Send("GMOD\r");
    ASSERT_EQ(out.result, COMM_OK);
    EXPECT_EQ(out.Value16(), 9);
    EXPECT_EQ(g_nCanRxRead, before + 4) << "one past the reply";

    // With only an answer to command id + 1, the wait runs out and the record is zeroed.
    fake->SetResponder([](const CanMessage& sent) {
        return std::vector<CanMessage> { DriveReply(RequestNode(sent), RequestCommand(sent) + 1, 7) };
    });
    const Outcome other = Send("GMOD\r");
    EXPECT_EQ(other.result, COMM_CAN_TIMEOUT) << "an answer to another command is no reply";
    EXPECT_EQ(other.record, std::vector<uint8_t>(64, 0));
}

TEST_F(LinkTransactionTest, UsbCanWakingWithoutAMatchingFrameIsNoReply)
{
    OpenUsb();
    // Sets the reply event after 20 ms with no frame behind it; the event pointer is checked
    // because it may not exist yet. The transaction must not take a wake-up alone as a reply.
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ManualResetEvent* event = g_hReplyEvent.load())
            event->Set();
    });
    const Outcome out = Send("GMOD\r");
    waker.join();
    EXPECT_EQ(out.result, COMM_CAN_TIMEOUT);
    EXPECT_EQ(out.record, std::vector<uint8_t>(64, 0));
}
