/*
 * Tests DriveCommands, which turns strip buttons, free text, refresh, connect and the background
 * poll into drive transactions. It spreads the results to the log view, the strip, the pages and a
 * node-text sink. The fixture hands it a ScriptedTransaction function that answers each command
 * from its script, records every call with its reply capacity, and treats unscripted commands as
 * timed out. MessageRecorder objects capture what reaches the log, strip and pages, and message
 * boxes are recorded and answered OK. Channel, connection and status-bit globals are saved in
 * SetUp and restored in TearDown. Cases cover free-text rules, serial and CAN reply forms, the
 * ERR2 or value-2 fallbacks, connection, poll cycles and freshness notices.
 */
#include "shell/DriveCommands.h"
#include "shell/DriveReplyDecoder.h"

#include "link/LinkLayer.h"
#include "link/LogRing.h"
#include "platform/MessageBox.h"
#include "shell/Globals.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScriptedTransaction.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace {

using Messages = std::vector<MessageRecorder::Message>;

// One line of the log as "C:text" (command) or "R:text" (reply).
QStringList LogLines(MessageRecorder& log)
{
    QStringList lines;
    for (const auto& m : log.Take(WM_LOG_APPEND))
        lines << QString::fromLatin1(LOWORD(m.lParam) ? "C:" : "R:") + DecodeLogText(m.data);
    return lines;
}

// The status text "00100010" in a reply to the strip, sent while the caller waited or posted.
void ExpectStatusText(const MessageRecorder::Message& reply, bool sent)
{
    EXPECT_EQ(reply.sent, sent);
    // lParam is the bare CMD_GSI id, so this text reply has a zero form word.
    EXPECT_EQ(reply.lParam, CMD_GSI);
    EXPECT_EQ(reply.wParam, 1u);
    EXPECT_EQ(reply.data, QByteArray("00100010"));
}

class DriveCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The atomic globals are read with load() and written back in TearDown.
        m_savedComType = g_nComType.load();
        m_savedConnected = g_bDriveConnected.load();
        m_savedBit8 = g_bDriveStatusBit8.load();
        g_nComType = COMM_RS232;
        g_bDriveConnected = 1;
        // Every box is recorded and answered IDOK, so no test waits on a dialog.
        SetMessageBoxHandler([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return IDOK;
        });
        SetLogView(&log);
        commands.SetStripReceiver(&strip);
        // The middle page receiver is null; only the basic and monitor pages are recorded.
        commands.SetPageReceivers(&basicPage, nullptr, &monitorPage);
        commands.SetNodeTextSink([this](const QString& text) { nodeTexts << text; });
    }
    void TearDown() override
    {
        UnsetLogView(&log);
        SetMessageBoxHandler({});
        log.Take();
        g_nComType = m_savedComType;
        g_bDriveConnected = m_savedConnected;
        g_bDriveStatusBit8 = m_savedBit8;
    }

    void UseCan() { g_nComType = COMM_CAN_USB2; }

    // The strip's messages as "id:value" for values and "id:'text'" (or "id:-" when no
    // text) for text forms.
    QStringList StripMessages()
    {
        QStringList out;
        for (const auto& m : strip.Take(WM_DRIVE_REPLY)) {
            // Values print as signed 32-bit, so a temperature of -3 reads -3 and not a large
            // unsigned number.
            if (m.High() == DriveReply::NUMERIC)
                out << QStringLiteral("%1:%2").arg(m.Id()).arg(static_cast<int32_t>(m.wParam));
            else if (m.wParam)
                out << QStringLiteral("%1:'%2'").arg(m.Id()).arg(QString::fromLatin1(m.data));
            else
                out << QStringLiteral("%1:-").arg(m.Id());
        }
        return out;
    }

    ScriptedTransaction drive;
    // Members are built in declaration order, and drive comes first, so drive.Function() is taken
    // from a constructed object.
    DriveCommands commands { drive.Function() };
    MessageRecorder strip;
    MessageRecorder log;
    MessageRecorder basicPage;
    MessageRecorder monitorPage;
    std::vector<MessageBoxRequest> boxes;
    QStringList nodeTexts;

private:
    int m_savedComType = 0;
    int m_savedConnected = 0;
    int m_savedBit8 = 1;
};

} // namespace

TEST(FreeTextRules, BlanksGoLettersAreUpperCasedAndOnly61CharactersCount)
{
    // Every blank is removed, the tab and the ideographic space U+3000 included; ASCII letters are
    // upper-cased, but é stays as it is.
    EXPECT_EQ(NormalizeFreeText(QStringLiteral("  g m od ")), QStringLiteral("GMOD"));
    EXPECT_EQ(NormalizeFreeText(QStringLiteral("\tspc -15\u3000")), QStringLiteral("SPC-15"));
    EXPECT_EQ(NormalizeFreeText(QStringLiteral("gé")), QStringLiteral("Gé"));
    // The 61-character limit applies before blanks are dropped, so 70 letters give 61.
    EXPECT_EQ(NormalizeFreeText(QString(70, u'a')), QString(61, u'A'));
    // Blanks inside the first 61 characters use up the allowance.
    EXPECT_EQ(NormalizeFreeText(QString(60, u' ') + QStringLiteral("GM")), QStringLiteral("G"));
    EXPECT_TRUE(NormalizeFreeText(QStringLiteral("   ")).isEmpty());
}

TEST(FreeTextRules, PrefixSearchStartsAfterTheFirstItemAndWraps)
{
    const QStringList items { QStringLiteral("GMOD"), QStringLiteral("X"), QStringLiteral("gm") };
    // The search begins at the item after start and ignores case. From 0, "GM" passes X at 1 and
    // finds "gm" at 2; "gmo" wraps round to GMOD at 0; a start of -1 begins at 0.
    EXPECT_EQ(FindStringPrefix(items, 0, QStringLiteral("GM")), 2);
    EXPECT_EQ(FindStringPrefix(items, 0, QStringLiteral("gmo")), 0);
    EXPECT_EQ(FindStringPrefix(items, -1, QStringLiteral("GM")), 0);
    // A prefix longer than every item, or an empty list, gives -1.
    EXPECT_EQ(FindStringPrefix(items, 0, QStringLiteral("GMODX")), -1);
    EXPECT_EQ(FindStringPrefix({}, 0, QStringLiteral("GM")), -1);
}

TEST(FreeTextRules, HistoryPutsTheCommandOnTopRemovesOneItemItBeginsAndKeeps15)
{
    QStringList history;
    UpdateCommandHistory(history, QStringLiteral("GMOD"));
    UpdateCommandHistory(history, QStringLiteral("GV"));
    EXPECT_EQ(history, (QStringList { "GV", "GMOD" }));
    // "GM" begins "GMOD", so that entry goes.
    UpdateCommandHistory(history, QStringLiteral("GM"));
    EXPECT_EQ(history, (QStringList { "GM", "GV" }));
    // Sent again, the command moves to the top instead of standing twice.
    UpdateCommandHistory(history, QStringLiteral("GV"));
    EXPECT_EQ(history, (QStringList { "GV", "GM" }));

    history.clear();
    // Sixteen distinct commands go into a list capped at kCommandHistorySize, 15: K101 falls off
    // the end, K116 is on top and K102 is last.
    for (int i = 1; i <= 16; ++i)
        UpdateCommandHistory(history, QStringLiteral("K%1").arg(100 + i));
    ASSERT_EQ(history.size(), kCommandHistorySize);
    EXPECT_EQ(history.first(), QStringLiteral("K116"));
    EXPECT_EQ(history.last(), QStringLiteral("K102"));
}

TEST_F(DriveCommandsTest, FreeTextIsSentFoldedLoggedAndFiled)
{
    drive.Serial("GMOD", "256");
    QStringList history;
    // OnSendText returns the normalized text it sent. Free text gets a 100-byte reply buffer, and
    // the reply is logged with its CR.
    EXPECT_EQ(commands.OnSendText(QStringLiteral("  g m od "), history), QStringLiteral("GMOD"));
    ASSERT_EQ(drive.Calls().size(), 1u);
    EXPECT_EQ(drive.Calls()[0].command, QStringLiteral("GMOD"));
    EXPECT_EQ(drive.Calls()[0].capacity, 100);
    EXPECT_EQ(LogLines(log), (QStringList { "C:GMOD", "R:256\r" }));
    EXPECT_EQ(history, (QStringList { "GMOD" }));

    // A failed command is filed too, and the log says why nothing came back.
    EXPECT_EQ(commands.OnSendText(QStringLiteral("gm"), history), QStringLiteral("GM"));
    EXPECT_EQ(LogLines(log), (QStringList { "C:GM", "R:RS232接收超时" }));
    EXPECT_EQ(history, (QStringList { "GM" }));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DriveCommandsTest, EmptyFreeTextAsksForInputAndSendsNothing)
{
    QStringList history { QStringLiteral("GV") };
    // Blank-only text normalizes to empty: an error box comes up, nothing is sent or logged,
    // history is untouched, and the empty optional tells the caller nothing was sent.
    EXPECT_FALSE(commands.OnSendText(QStringLiteral("  \t "), history).has_value());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Please input content！"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Velquarin"));
    EXPECT_EQ(boxes[0].type, MB_ICONERROR);
    EXPECT_TRUE(drive.Calls().empty());
    EXPECT_TRUE(LogLines(log).isEmpty());
    EXPECT_EQ(history, (QStringList { "GV" }));
}

TEST_F(DriveCommandsTest, FreeTextCommandsWithoutReplyDoNotWaitAndLogNoReply)
{
    QStringList history;
    // These six go out with reply capacity 0 and only their command is logged, although each has
    // an OK scripted.
    for (const char* text : { "ENA", "dis", "ESA", "FCFG", "SBS", "CBS" }) {
        drive.Serial(NormalizeFreeText(QString::fromLatin1(text)), "OK");
        commands.OnSendText(QString::fromLatin1(text), history);
    }
    for (const auto& call : drive.Calls())
        EXPECT_EQ(call.capacity, 0) << call.command.toStdString();
    EXPECT_EQ(LogLines(log), (QStringList { "C:ENA", "C:DIS", "C:ESA", "C:FCFG", "C:SBS", "C:CBS" }));

    // The same on CAN, where the command is still parsed for its number.
    UseCan();
    drive.Clear();
    commands.OnSendText(QStringLiteral("ena"), history);
    ASSERT_EQ(drive.Calls().size(), 1u);
    EXPECT_EQ(drive.Calls()[0].capacity, 0);
    EXPECT_EQ(LogLines(log), (QStringList { "C:ENA" }));
}

TEST_F(DriveCommandsTest, SerialReplyEndsAtTheLengthTheLinkReports)
{
    // The link hands back "12\r" (3 bytes) in a buffer holding more behind it.
    commands.SetTransaction([](QString, void* reply, int* length) {
        // Eight bytes are written but the length says 3, so the log shows "12\r" and not what
        // follows it.
        memcpy(reply, "12\rSTALE", 8);
        *length = 3;
        return 0;
    });
    QStringList history;
    commands.OnSendText(QStringLiteral("GV"), history);
    EXPECT_EQ(LogLines(log), (QStringList { "C:GV", "R:12\r" }));

    // A reply that fills the whole buffer still gets its end.
    commands.SetTransaction([](QString, void* reply, int* length) {
        // All *length bytes, the 100-byte capacity, are filled with no terminator, and the logged
        // reply still ends at 100 characters.
        memset(reply, 'A', static_cast<size_t>(*length));
        return 0;
    });
    commands.OnSendText(QStringLiteral("GV"), history);
    EXPECT_EQ(LogLines(log), (QStringList { "C:GV", "R:" + QString(100, u'A') }));
}

TEST_F(DriveCommandsTest, FreeTextOnCanLogsTheValueSignedOrTheIdentityUnsigned)
{
    UseCan();
    // The third argument of Can is the reply's data length. GID's 0xFFFF with length 6 logs
    // unsigned as 65535, while GV's same bits log -1. GPC's 0xFFFFFFFF with length 8 logs -1, and
    // GM with length 4 logs an empty reply.
    drive.Can(QStringLiteral("GID"), 0xFFFF, 6);
    drive.Can(QStringLiteral("GV"), 0xFFFF, 6);
    drive.Can(QStringLiteral("GPC"), 0xFFFFFFFF, 8);
    drive.Can(QStringLiteral("GM"), 0, 4);
    QStringList history;
    for (const char* text : { "GID", "GV", "GPC", "GM" })
        commands.OnSendText(QString::fromLatin1(text), history);
    EXPECT_EQ(LogLines(log), (QStringList { "C:GID", "R:65535", "C:GV", "R:-1", "C:GPC", "R:-1", "C:GM", "R:" }));
}

TEST_F(DriveCommandsTest, WithoutADriveEveryCommandRefusesAndSendsNothing)
{
    // With no drive, the refresh, the seven buttons and the free text each raise one "Please
    // connect Drive" box, nine in all, and no call reaches the link.
    g_bDriveConnected = 0;
    QStringList history;
    commands.OnRefreshStatus();
    for (int id : { IDC_GM, IDC_GV, IDC_GC, IDC_GSE, IDC_PO, IDC_DISABLE,
             IDC_ENABLE })
        commands.OnOneWordCommand(id);
    EXPECT_FALSE(commands.OnSendText(QStringLiteral("GM"), history).has_value());

    EXPECT_TRUE(drive.Calls().empty());
    EXPECT_TRUE(history.isEmpty());
    EXPECT_TRUE(LogLines(log).isEmpty());
    ASSERT_EQ(boxes.size(), 9u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, QStringLiteral("Please connect Drive"));
        EXPECT_EQ(box.caption, QStringLiteral("Velquarin"));
        EXPECT_EQ(box.type, MB_ICONERROR);
    }
    // Disable and Enable tell the strip anyway, with the node id as the value.
    const Messages replies = strip.Take(WM_DRIVE_REPLY);
    ASSERT_EQ(replies.size(), 2u);
    for (const auto& m : replies) {
        EXPECT_EQ(m.lParam, CMD_ENA);
        EXPECT_EQ(m.wParam, static_cast<WPARAM>(commands.NodeId()));
    }
}

TEST_F(DriveCommandsTest, OneWordCommandsLogCommandAndReply)
{
    // On serial, GM gets a 64-byte reply buffer while PO waits for none and logs only its command.
    // GSE has no script and logs the timeout text.
    drive.Serial("GM", "-1500");
    drive.Serial("PO", "OK");
    commands.OnOneWordCommand(IDC_GM);
    commands.OnOneWordCommand(IDC_PO);
    commands.OnOneWordCommand(IDC_GSE); // times out
    commands.OnOneWordCommand(9999);           // not a button of the strip
    EXPECT_EQ(LogLines(log), (QStringList { "C:GM", "R:-1500\r", "C:PO", "C:GSE", "R:RS232接收超时" }));
    ASSERT_EQ(drive.Calls().size(), 3u);
    EXPECT_EQ(drive.Calls()[0].capacity, 64);
    EXPECT_EQ(drive.Calls()[1].capacity, 0);
    // Serial one-word commands send nothing to the strip.
    EXPECT_TRUE(strip.Take().empty());

    UseCan();
    // On CAN, GC's 0xFFFE with length 6 logs -2, and GV's 70000 with length 8 logs whole.
    drive.Can("GC", 0xFFFE, 6);
    drive.Can("GV", 70000, 8);
    commands.OnOneWordCommand(IDC_GC);
    commands.OnOneWordCommand(IDC_GV);
    // GM is scripted to fail with -3, which logs a different text from the timeout that the
    // unscripted ENA gets.
    drive.Fail("GM", -3); // no adapter open
    commands.OnOneWordCommand(IDC_ENABLE);
    commands.OnOneWordCommand(IDC_GM);
    EXPECT_EQ(LogLines(log),
        (QStringList { "C:GC", "R:-2", "C:GV", "R:70000", "C:ENA", "R:RS232接收超时", "C:GM", "R:CanK8110设备未打开" }));
    // rbegin()[1] is the second-to-last call, ENA.
    EXPECT_EQ(drive.Calls().rbegin()[1].capacity, 0) << "ENA waits for no reply";
}

TEST_F(DriveCommandsTest, SerialRefreshLogsAndHandsEachValueToTheStrip)
{
    drive.Serial("GMOD", "261");
    drive.Serial("GSIN", "772");
    drive.Serial("GEIN", "2052");
    drive.Serial("GT", "-3");
    // Refresh asks its four queries in a fixed order and logs each command and reply. Each value
    // goes to the strip as a numeric reply under its command id.
    commands.OnRefreshStatus();
    EXPECT_EQ(drive.Commands(), (QStringList { "GMOD", "GSIN", "GEIN", "GT" }));
    EXPECT_EQ(LogLines(log),
        (QStringList { "C:GMOD", "R:261\r", "C:GSIN", "R:772\r", "C:GEIN", "R:2052\r", "C:GT", "R:-3\r" }));
    EXPECT_EQ(StripMessages(), (QStringList { "43:261", "9832:772", "9810:2052", "209:-3" }));
}

TEST_F(DriveCommandsTest, SerialRefreshFallsBackToTheOlderQueriesOnErr2)
{
    // GMOD times out and is logged. GSIN's ERR2 leads to GSI and GEIN's ERR2 to GEI, and neither
    // ERR2 exchange appears in the log.
    drive.Fail("GMOD", 10);
    drive.Serial("GSIN", "ERR2");
    drive.Serial("GSI", "00100010");
    drive.Serial("GEIN", "ERR2");
    drive.Fail("GEI", 10);
    drive.Serial("GT", "36");
    commands.OnRefreshStatus();
    EXPECT_EQ(drive.Commands(), (QStringList { "GMOD", "GSIN", "GSI", "GEIN", "GEI", "GT" }));
    // A failed step keeps only the command it logged up front.
    EXPECT_EQ(LogLines(log), (QStringList { "C:GMOD", "R:RS232接收超时", "C:GSI", "R:00100010\r", "C:GEI",
                                 "R:RS232接收超时", "C:GT", "R:36\r" }));
    const Messages replies = strip.Take(WM_DRIVE_REPLY);
    // Only GSI's text and GT's value reach the strip; the timed-out GMOD and GEI send nothing.
    ASSERT_EQ(replies.size(), 2u);
    // The status text reached the strip while the refresh ran, without its CR.
    ExpectStatusText(replies[0], true);
    EXPECT_EQ(replies[1].Id(), CMD_GT);
}

TEST_F(DriveCommandsTest, CanRefreshFallsBackOnValueTwoAndDropsZeroAndOne)
{
    UseCan();
    // On CAN, GSIN answering 2 leads to GSI, while GEIN answering 1 is dropped without asking GEI.
    drive.Can("GMOD", 0x0205, 6);
    drive.Can("GSIN", 2, 6);
    drive.Can("GSI", 0x0140, 6);
    drive.Can("GEIN", 1, 8);
    drive.Can("GT", 0xFFFB, 6);
    commands.OnRefreshStatus();
    EXPECT_EQ(drive.Commands(), (QStringList { "GMOD", "GSIN", "GSI", "GEIN", "GT" }));
    // GSI's value is logged as four hex digits, 0140, and reaches the strip as 320, which is
    // 0x0140.
    EXPECT_EQ(LogLines(log), (QStringList { "C:GMOD", "R:517", "C:GSI", "R:0140", "C:GT", "R:-5" }));
    // A 16-bit temperature keeps its sign: -5 degrees, not 65531.
    EXPECT_EQ(StripMessages(), (QStringList { "43:517", "211:320", "209:-5" }));

    drive.Can("GSIN", 0x2004, 8);
    drive.Can("GEIN", 0x804, 8);
    // The 32-bit GSIN and GEIN log as eight hex digits. GT's 300 stays 300 under the refresh rule,
    // where the poll's low-byte rule would give 0x2C = 44.
    drive.Can("GT", 300, 6);
    commands.OnRefreshStatus();
    EXPECT_EQ(LogLines(log),
        (QStringList { "C:GMOD", "R:517", "C:GSIN", "R:00002004", "C:GEIN", "R:00000804", "C:GT", "R:300" }));
    EXPECT_EQ(StripMessages(), (QStringList { "43:517", "9832:8196", "9810:2052", "209:300" })) << "the poll's rule gives 44";
}

TEST_F(DriveCommandsTest, SerialConnectAsksNameVersionAndStatusAndStartsThePages)
{
    g_bDriveConnected = 0;
    // The node sink hears the current node, 5, twice during the connect; g_nCurNode goes back to 1
    // afterwards for later tests.
    g_nCurNode = 5;
    drive.Serial("GDTN1", "QX6215");
    drive.Serial("GVEN", "12300");
    drive.Serial("GSI", "00100010");
    commands.OnConnectDrive();
    g_nCurNode = 1;

    // A serial connect asks for name part 1, the version and the status, logs none of it, marks
    // the drive connected and sets status bit 8. It then starts the pages: the basic page gets
    // init then activated, the monitor page only init.
    EXPECT_EQ(drive.Commands(), (QStringList { "GDTN1", "GVEN", "GSI" }));
    EXPECT_EQ(g_bDriveConnected.load(), 1);
    EXPECT_EQ(g_bDriveStatusBit8.load(), 1);
    EXPECT_EQ(commands.TypeNamePart(), 1);
    EXPECT_EQ(nodeTexts, (QStringList { "5", "5" }));
    // The name reaches the strip as text and the decimal version text as the number 12300.
    EXPECT_EQ(StripMessages(), (QStringList { "9809:'QX6215'", "9808:12300" }));
    EXPECT_TRUE(LogLines(log).isEmpty());
    EXPECT_TRUE(boxes.empty());
    const Messages basic = basicPage.Take();
    ASSERT_EQ(basic.size(), 2u);
    EXPECT_EQ(basic[0].message, WM_PAGE_INIT);
    EXPECT_EQ(basic[1].message, WM_PAGE_ACTIVATED);
    const Messages monitor = monitorPage.Take();
    ASSERT_EQ(monitor.size(), 1u);
    EXPECT_EQ(monitor[0].message, WM_PAGE_INIT);
}

TEST_F(DriveCommandsTest, SerialDriveAnsweringErr2ToGvenIsAskedGverAndCountsAsConnected)
{
    g_bDriveConnected = 0;
    // ERR2 to GDTN1 leads to GDTY1 and ERR2 to GVEN leads to GVER. Both fallback answers go to the
    // strip as text under their own ids.
    drive.Serial("GDTN1", "ERR2");
    drive.Serial("GDTY1", "7");
    drive.Serial("GVEN", "ERR2");
    drive.Serial("GVER", "V2.1");
    drive.Serial("GSI", "00000010");
    commands.OnConnectDrive();
    EXPECT_EQ(drive.Commands(), (QStringList { "GDTN1", "GDTY1", "GVEN", "GVER", "GSI" }));
    EXPECT_EQ(StripMessages(), (QStringList { "3:'7'", "2:'V2.1'" }));
    EXPECT_EQ(g_bDriveConnected.load(), 1);

    // Connected even when GVER then fails.
    g_bDriveConnected = 0;
    drive.Fail("GVER", 10);
    commands.OnConnectDrive();
    EXPECT_EQ(g_bDriveConnected.load(), 1);
}

TEST_F(DriveCommandsTest, FailedConnectStepsLeaveTheDriveDisconnected)
{
    g_bDriveConnected = 1;
    // With every step failing, the drive ends disconnected and no page is started.
    drive.Fail("GDTN1", 10);
    drive.Fail("GVEN", 10);
    drive.Fail("GSI", 10);
    commands.OnConnectDrive();
    // GSI is asked even after a failed GVEN.
    EXPECT_EQ(drive.Commands(), (QStringList { "GDTN1", "GVEN", "GSI" }));
    EXPECT_EQ(g_bDriveConnected.load(), 0);
    // The failed name leaves the strip a type reply without text.
    EXPECT_EQ(StripMessages(), (QStringList { "3:-" }));
    EXPECT_TRUE(basicPage.Take().empty());

    // GDTN alone failing marks the drive lost until GVEN answers.
    drive.Clear();
    g_bDriveConnected = 1;
    // TypeNamePart keeps 2 although the GDTN2 request failed.
    commands.RequestTypeNamePart(2);
    EXPECT_EQ(g_bDriveConnected.load(), 0);
    EXPECT_EQ(commands.TypeNamePart(), 2);
    EXPECT_EQ(drive.Commands(), (QStringList { "GDTN2" }));
}

TEST_F(DriveCommandsTest, CanConnectPostsValuesAndFallsBackOnValueTwo)
{
    UseCan();
    g_bDriveConnected = 0;
    // On CAN the name part reaches the strip as its raw 32-bit value. GVEN's value 2 leads to
    // GVER, whose 0x300C arrives as 12300 under GVER's id.
    drive.Can("GDTN1", 0x36585121); // count 2, part 1, "QX6"
    drive.Can("GVEN", 2, 6);
    drive.Can("GVER", 0x300C, 8);
    drive.Can("GSI", 0x0140, 6);
    commands.OnConnectDrive();
    EXPECT_EQ(drive.Commands(), (QStringList { "GDTN1", "GVEN", "GVER", "GSI" }));
    EXPECT_EQ(StripMessages(), (QStringList { "9809:911757601", "2:12300" }));
    EXPECT_EQ(g_bDriveConnected.load(), 1);
    EXPECT_EQ(g_bDriveStatusBit8.load(), 1);

    // GDTN1 answering 2 leads to GDTY1. GSI's 0x0040 lacks the 0x0100 bit that 0x0140 had, so
    // status bit 8 drops to 0.
    drive.Can("GDTN1", 2, 6);
    drive.Can("GDTY1", 7, 8);
    drive.Can("GVEN", 0x300C, 8);
    drive.Can("GSI", 0x0040, 6);
    commands.OnConnectDrive();
    EXPECT_EQ(StripMessages(), (QStringList { "3:7", "9808:12300" }));
    EXPECT_EQ(g_bDriveStatusBit8.load(), 0);

    // Values 0 and 1 are no answer worth showing.
    drive.Can("GDTN1", 1, 6);
    drive.Can("GVEN", 0, 6);
    commands.OnConnectDrive();
    EXPECT_TRUE(StripMessages().isEmpty());
}

TEST_F(DriveCommandsTest, SerialPollCycleAsksFourQueriesAndShowsNothingInTheLog)
{
    PauseGate gate;
    std::mutex csPoll;
    drive.Serial("GMOD", "256");
    drive.Serial("GSIN", "4");
    drive.Serial("GEIN", "ERR2");
    drive.Serial("GEI", "0000000001");
    drive.Serial("GT", "36");
    // The ring index is read first, to count how many replies the cycle stores.
    const int slotBefore = ReplyRingIndex();
    // A serial poll asks GMOD, GSIN, GEIN, then GEI after GEIN's ERR2, then GT, and logs nothing.
    commands.PollCycle(gate, csPoll);
    EXPECT_EQ(drive.Commands(), (QStringList { "GMOD", "GSIN", "GEIN", "GEI", "GT" }));
    // Run on the strip's own thread, the text is taken at once, ahead of the queued values.
    EXPECT_EQ(StripMessages(), (QStringList { "210:'0000000001'", "43:256", "9832:4", "209:36" }));
    // The replies reach the ring but the view is never told.
    EXPECT_EQ(ReplyRingIndex(), (slotBefore + 5) % kReplyRingSlots);
    EXPECT_TRUE(LogLines(log).isEmpty());
}

TEST_F(DriveCommandsTest, CanPollCycleValuesFollowTheDataLength)
{
    UseCan();
    PauseGate gate;
    std::mutex csPoll;
    // In the poll, a 16-bit GMOD is zero-extended, so 0x8100 gives 33024, and GSIN's 2 leads to
    // GSI, whose 0x0140 reaches the strip as 320.
    drive.Can("GMOD", 0x8100, 6);   // zero-extended
    drive.Can("GSIN", 2, 6);
    drive.Can("GSI", 0x0140, 6);
    drive.Can("GEIN", 0x804, 4);    // no value: nothing
    drive.Can("GT", 0x01FB, 6);     // the low byte, signed
    commands.PollCycle(gate, csPoll);
    EXPECT_EQ(drive.Commands(), (QStringList { "GMOD", "GSIN", "GSI", "GEIN", "GT" }));
    EXPECT_EQ(StripMessages(), (QStringList { "43:33024", "211:320", "209:-5" }));

    drive.Can("GSIN", 0x2004, 6);
    // GEIN answering 0 sends nothing, yet GT with data length 4 still reaches the strip as 0.
    drive.Can("GEIN", 0, 8);
    drive.Can("GT", 0, 4);
    commands.PollCycle(gate, csPoll);
    EXPECT_EQ(StripMessages(), (QStringList { "43:33024", "9832:8196", "209:0" }));
}

TEST_F(DriveCommandsTest, PollTextFromItsOwnThreadIsPostedWithItsOwnCopy)
{
    PauseGate gate;
    std::mutex csPoll;
    drive.Serial("GSIN", "ERR2");
    drive.Serial("GSI", "00100010");
    // On another thread the text goes by PostMessage, so the event must own its copy once the
    // cycle's buffer is gone.
    std::thread poll([&] { commands.PollCycle(gate, csPoll); });
    poll.join();
    // The reply buffer is gone with the cycle; the event kept its text.
    const Messages replies = strip.Take(WM_DRIVE_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    ExpectStatusText(replies[0], false);
}

TEST_F(DriveCommandsTest, PollCycleHoldsThePollLockOnlyAroundEachTransaction)
{
    PauseGate gate;
    std::mutex csPoll;
    int held = 0;
    // Locking a std::mutex the calling thread already owns is undefined, so the probe runs on a
    // fresh thread; a failed try_lock means the cycle held the lock during the call.
    drive.OnCall([&](const QString&) {
        // Asked from another thread: the poll's own thread may not try a lock it holds.
        std::thread([&] {
            if (!csPoll.try_lock())
                ++held;
            else
                csPoll.unlock();
        }).join();
    });
    commands.PollCycle(gate, csPoll);
    // Each of the four unscripted queries fails with no fallback, and the lock was held at every
    // call and is free once the cycle ends.
    EXPECT_EQ(held, 4);
    EXPECT_TRUE(csPoll.try_lock());
    csPoll.unlock();

    // A stopped gate lets no transaction through.
    drive.Clear();
    // After Stop, PollCycle lets no transaction through.
    gate.Stop();
    commands.PollCycle(gate, csPoll);
    EXPECT_TRUE(drive.Calls().empty());
}

// The strip hears which queries a poll or refresh got answered, and of a lost or another channel.
TEST_F(DriveCommandsTest, TheStripHearsWhetherItsValuesAreStillTheDrives)
{
    PauseGate gate;
    std::mutex csPoll;
    const std::function<void()> poll = [&] { commands.PollCycle(gate, csPoll); }, refresh = [&] { commands.OnRefreshStatus(); };
    // Each case runs a poll, a refresh or a channel event with only the listed queries answered.
    // It expects one freshness notice: STRIP_FRESH with the mask of box groups whose queries
    // answered, STRIP_FORGET on a channel change, STRIP_STALE on a lost channel.
    const std::tuple<std::function<void()>, QStringList, WPARAM, LPARAM> cases[] = { { poll, {}, STRIP_FRESH, 0 },
        { poll, { "GT" }, STRIP_FRESH, STRIP_BOXES_TEMPERATURE }, { poll, { "GMOD", "GEIN" }, STRIP_FRESH, STRIP_BOXES_MODE | STRIP_BOXES_LAMPS },
        { refresh, {}, STRIP_FRESH, 0 }, { refresh, { "GMOD", "GSIN" }, STRIP_FRESH, STRIP_BOXES_MODE | STRIP_BOXES_STATUS },
        { [&] { commands.OnChannelChanged(); }, {}, STRIP_FORGET, 0 }, { [&] { commands.OnChannelLost(); }, {}, STRIP_STALE, 0 } };
    for (const auto& [run, answered, told, boxes] : cases) {
        // Each case gets a fresh script, swapped in by SetTransaction, so unlisted queries fail.
        ScriptedTransaction script;
        for (const QString& query : answered)
            script.Serial(query, "1234");
        commands.SetTransaction(script.Function());
        run();
        const Messages heard = strip.Take(WM_STRIP_FRESHNESS);
        EXPECT_TRUE(heard.size() == 1 && heard[0].wParam == told && heard[0].lParam == static_cast<LPARAM>(boxes))
            << answered.join(u' ').toStdString() << " " << told;
    }
}
