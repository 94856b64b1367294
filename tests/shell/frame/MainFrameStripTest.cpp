/*
 * Drives the main frame's top strip through its buttons and command combo, with the link replaced
 * by a scripted transaction that records each command sent. The fixture loads a frame in offline
 * mode, so the drive counts as connected with no channel open. It also answers every message box
 * while recording its text. The tests then compare the recorded commands, the strip's fields and
 * the boxes shown.
 */
#include "link/LinkLayer.h"
#include "link/ui/ComSetting.h"
#include "link/ui/SearchNode.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "shell/C12DialogBar.h"
#include "shell/frame/BrantovelixApp.h"
#include "shell/frame/MainFrame.h"
#include "shell/Globals.h"
#include "tests/support/ScriptedTransaction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The frame with no channel (the stored port does not exist and the dialog is cancelled),
// counted as connected, its drive commands talking to a script.
class MainFrameStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenProfile()->clear();
        OpenProfile()->setValue(QStringLiteral("QzBrantovelix/ComType"), 0);
        OpenProfile()->setValue(QStringLiteral("Ports/COM1"), QStringLiteral("/nonexistent/velquarin-port"));
        // The communication dialog is cancelled at once, so start-up does not stop at it.
        CComSetting::SetExecHook([](CComSetting&) { return static_cast<int>(QDialog::Rejected); });
        // Every box is answered OK at once and its text kept for the checks.
        SetMessageBoxHandler([this](const MessageBoxRequest& request) {
            boxes << request.text;
            return IDOK;
        });
        theApp.m_bOfflineMode = 1;
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        frame->Commands().SetTransaction(drive.Function());
        g_nComType = COMM_RS232;
    }
    void TearDown() override
    {
        frame.reset();
        CComSetting::SetExecHook({});
        SetMessageBoxHandler({});
        OpenProfile()->clear();
        theApp.m_bOfflineMode = 0;
        g_bDriveConnected = 0;
    }

    void Click(int id)
    {
        auto* button = qobject_cast<QAbstractButton*>(frame->TopBar()->GetDlgItem(id));
        // A fatal assertion in a helper only leaves the helper; the test goes on with the failure
        // recorded.
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }

    ScriptedTransaction drive;
    std::unique_ptr<CMainFrame> frame;
    QStringList boxes;
};

} // namespace

TEST_F(MainFrameStripTest, StripButtonsRunTheirDriveCommands)
{
    ASSERT_EQ(g_bDriveConnected.load(), 1);
    for (int id : { IDC_GM, IDC_GV, IDC_GC, IDC_GSE, IDC_PO, IDC_DISABLE, IDC_ENABLE })
        Click(id);
    // Each button sends one command; Disable and Enable send DIS and ENA.
    EXPECT_EQ(drive.Commands(), (QStringList { "GM", "GV", "GC", "GSE", "PO", "DIS", "ENA" }));

    drive.Clear();
    Click(IDC_REFRESH);
    // Refresh sends the four status queries GMOD, GSIN, GEIN and GT, in that order.
    EXPECT_EQ(drive.Commands(), (QStringList { "GMOD", "GSIN", "GEIN", "GT" }));

    drive.Clear();
    drive.Serial("GDTN1", "QX6215");
    drive.Serial("GVEN", "12300");
    Click(IDC_CONNECT);
    // Connect asks GDTN1, then GVEN, then GSI. The GDTN1 reply fills the strip's type field, and
    // the node combo shows 1.
    EXPECT_EQ(drive.Commands(), (QStringList { "GDTN1", "GVEN", "GSI" }));
    EXPECT_EQ(frame->TopBar()->GetDlgItemText(IDC_TYPE), QStringLiteral("QX6215"));
    auto* node = qobject_cast<QComboBox*>(frame->SearchBar()->GetDlgItem(1342));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->currentText(), QStringLiteral("1"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainFrameStripTest, SendFilesTheCommandInTheComboAndSelectsIt)
{
    QComboBox* combo = frame->TopBar()->CommandCombo();
    // Spaces are removed and letters upper-cased before sending, so " g m od" goes out as GMOD.
    combo->setEditText(QStringLiteral(" g m od"));
    Click(IDC_SEND);
    combo->setEditText(QStringLiteral("gv"));
    Click(IDC_SEND);
    EXPECT_EQ(drive.Commands(), (QStringList { "GMOD", "GV" }));
    ASSERT_EQ(combo->count(), 2);
    // Each sent command goes to the top of the list, and the edit text is left selected so the
    // next typing replaces it.
    EXPECT_EQ(combo->itemText(0), QStringLiteral("GV"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("GMOD"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("GV"));
    EXPECT_EQ(combo->lineEdit()->selectedText(), QStringLiteral("GV"));

    // Nothing typed: the message, and the list stays.
    combo->setEditText(QString());
    Click(IDC_SEND);
    EXPECT_EQ(boxes, (QStringList { QStringLiteral("Please input content！") }));
    EXPECT_EQ(combo->count(), 2);
}

// Keys typed into the free-text line go out as typed, not completed from its list.
TEST_F(MainFrameStripTest, TypedKeysAreSentAsTyped)
{
    QComboBox* combo = frame->TopBar()->CommandCombo();
    // The frame is shown and activated so the key clicks reach the focused combo.
    frame->show(), QApplication::setActiveWindow(frame.get()), combo->setFocus();
    // Short entries follow the longer ones they begin, so completion from the list would turn v1
    // into V1000 and gm into GMOD.
    for (const char* typed : { "v1000", "gmod", "SSP1500", "v1", "gm", "SSP15" }) {
        combo->lineEdit()->clear();
        QTest::keyClicks(combo, typed);
        QTest::keyClick(combo, Qt::Key_Return);
    }
    EXPECT_EQ(drive.Commands(), (QStringList { "V1000", "GMOD", "SSP1500", "V1", "GM", "SSP15" }));
}

TEST_F(MainFrameStripTest, WithoutADriveTheButtonsSendNothing)
{
    // Each of the three clicks gives one Please connect Drive box and sends nothing.
    g_bDriveConnected = 0;
    Click(IDC_GM);
    Click(IDC_ENABLE);
    Click(IDC_REFRESH);
    EXPECT_TRUE(drive.Calls().empty());
    EXPECT_EQ(boxes.size(), 3);
    for (const QString& box : boxes)
        EXPECT_EQ(box, QStringLiteral("Please connect Drive"));
}
