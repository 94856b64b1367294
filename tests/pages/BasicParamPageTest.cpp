/*
 * Google Test cases for the basic parameter page (CBasicParam), shown as tab 0 of a CPropertyView
 * and driven through its controls by dialog id. Each test starts from the fixture's state. That
 * state is a drive marked connected, a scripted transaction function that fails every read-all
 * query and the four single commands, a message-box handler that records each text, and a log
 * recorder whose WM_LOG_APPEND lines LogLines drains. Writes, reads and the activation read run in
 * the background while the page reports IsBusy, so tests wait on it with QTest::qWaitFor before
 * checking boxes and log lines. BasicParamFiles adds a file-dialog handler answering `chosen` and
 * yes/no questions answered with `answer`.
 */
#include "link/DriveContext.h"
#include "link/LinkLayer.h"
#include "link/LogRing.h"
#include "pages/params/BasicParam.h"
#include "pages/params/BasicParamIds.h"
#include "pages/params/DataExchange.h"
#include "pages/params/ReadAllParams.h"
#include "platform/AnsiCodePage.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/WheelGuard.h"
#include "shell/Globals.h"
#include "shell/IniFile.h"
#include "shell/ProgramFiles.h"
#include "shell/PropertyView.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedTransaction.h"
#include "tests/support/SerialChannel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Folder for the screenshots the layout test saves: the VELQUARIN_BUILD_DIR environment variable
// when it is set and non-empty, otherwise the folder of the test program.
QString PictureFolder()
{
    const QByteArray build = qgetenv("VELQUARIN_BUILD_DIR");
    return build.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(build);
}

// The parameter page as the program shows it: tab 0 of the page host in the 880-pixel pane,
// a serial channel that is not open, message boxes and log lines recorded. The page asks a
// scripted drive that refuses every command as the closed port does; writing all settings
// goes to the link itself, whose port is closed.
class BasicParamPage : public ::testing::Test {
protected:
    // Order of steps: handlers, the drive's failures and the drive context are all in place before
    // the page joins the view and OnInitialUpdate runs, so nothing the page does on start reaches
    // an unscripted drive or a real message box.
    void SetUp() override
    {
        ResetLinkChannels();
        // A global the page checks before brake, auto phase, setup, read, restore and save to
        // file; tests set it to 0 to get the "Please connect Drive" prompt.
        g_bDriveConnected = 1;
        // Every box is answered IDOK, so a yes/no question here gets neither yes nor no; tests
        // that need an answer install their own handler.
        SetMessageBoxHandler([this](const MessageBoxRequest& request) {
            boxes << request.text;
            return IDOK;
        });
        SetLogView(&log);
        // The queries depend on the firmware version read at run time; failing each of them makes
        // every read end with all settings unread (83 in the read tests).
        for (const ParamQuery& query : ReadAllQueries(g_nFirmwareVersion.load()))
            drive.Fail(query.mnemonic, COMM_ERR_RS232_NOT_OPEN);
        // The brake-close, auto-phase (with a current of 2500), EEPROM-store and factory-default
        // commands, as the tests below expect them in the log.
        for (const char* command : { "SCMS1", "CPA2500", "ESA", "FCFG" })
            drive.Fail(QString::fromLatin1(command), COMM_ERR_RS232_NOT_OPEN);
        DriveContext context;
        // The page's transactions go to the scripted drive rather than to the link; the write of
        // all settings does not use this and meets the closed port instead.
        context.transact = drive.Function();
        page.SetDriveContext(context);
        view->AddPage(&page);
        // 880 pixels is the pane width the layout test checks against: no horizontal scroll bar
        // and the page no wider than the viewport.
        view->resize(880, 700);
        view->show();
        view->OnInitialUpdate();
        // Delivers what initialisation posted, so each test starts from a settled page.
        QCoreApplication::sendPostedEvents();
    }
    // The globals and handlers outlive the fixture, so each is put back for the next test.
    void TearDown() override
    {
        UnsetLogView(&log);
        SetMessageBoxHandler({});
        g_bDriveConnected = 0;
    }

    // A control that is missing or of another type records a failure tagged with its id and yields
    // nullptr.
    template <typename T = QWidget>
    T* Item(int id) const
    {
        auto* control = qobject_cast<T*>(page.GetDlgItem(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    QString Text(int id) const { return Item<QLineEdit>(id)->text(); }
    // setText, not key presses: no key events reach the edit, unlike QTest::keyClicks in the
    // unread-fields test.
    void Type(int id, const char* text) const { Item<QLineEdit>(id)->setText(QString::fromUtf8(text)); }
    bool Checked(int id) const { return Item<QAbstractButton>(id)->isChecked(); }
    void Click(int id) const { Item<QAbstractButton>(id)->click(); }
    // A choice of the user's, as the combo reports it.
    void Choose(int id, int index) const
    {
        QComboBox* combo = Item<QComboBox>(id);
        combo->setCurrentIndex(index);
        // setCurrentIndex alone counts as a selection made by code, which the page does not follow
        // for the dead-band labels; emitting activated is what the page takes as the user's
        // choice.
        emit combo->activated(index);
    }
    // Take removes what it returns, so each call gives only the lines logged since the previous
    // one; tests rely on this to check one action's traffic at a time.
    QStringList LogLines()
    {
        QStringList lines;
        for (const auto& m : log.Take(WM_LOG_APPEND))
            lines << DecodeLogText(m.data);
        return lines;
    }

    MessageRecorder log;
    QStringList boxes;
    ScriptedTransaction drive;
    // Held by unique_ptr so a test can destroy the view, and with it the page, while a write is
    // still running.
    std::unique_ptr<CPropertyView> view = std::make_unique<CPropertyView>();
    // Owned by the view from AddPage on: it goes with the view.
    CBasicParam& page = *new CBasicParam;
};

} // namespace

// The state right after OnInitialUpdate, with no drive data read: action buttons off until
// EnableActionButtons(true), the CAN baud on "500", velocity mode and the 65 V threshold checked,
// and defaults in fields 1025 and 1060.
TEST_F(BasicParamPage, StartsAsANewDialog)
{
    EXPECT_FALSE(Item(IDC_SAVE_EEPROM)->isEnabled());
    EXPECT_FALSE(Item(IDC_BRAKE_OPEN)->isEnabled());
    EXPECT_FALSE(Item(IDC_PHASE_AUTO)->isEnabled());
    EXPECT_FALSE(Item(IDC_HOME_CURRENT)->isEnabled());
    EXPECT_EQ(Item<QComboBox>(IDC_CAN_BAUD)->currentText(), QStringLiteral("500"));
    EXPECT_FALSE(Item(IDC_CAN_BAUD)->isEnabled());
    EXPECT_TRUE(Checked(IDC_VELOCITY));
    EXPECT_TRUE(Checked(IDC_THRESHOLD_65V));
    EXPECT_FALSE(Item(IDC_THRESHOLD_VOLTAGE)->isEnabled());
    EXPECT_EQ(Text(1025), QStringLiteral("-2100000000"));
    EXPECT_EQ(Text(1060), QStringLiteral("2"));
    // Each common port starts as an input, so its pull-up list is shown and its output-type list
    // hidden.
    for (int port = 0; port < kCommonPorts; ++port) {
        EXPECT_TRUE(Checked(kIoInputRadios[port]));
        EXPECT_TRUE(Item(kIoPullCombos[port])->isVisible());
        EXPECT_FALSE(Item(kIoOutTypeCombos[port])->isVisible());
    }
    for (int id : { IDC_AMPLIFIER, 1038, 1294, 1296, 1317, 1266, IDC_NODE_TREE }) {
        EXPECT_FALSE(Item(id)->isVisible()) << id;
        EXPECT_FALSE(Item(id)->isEnabled()) << id;
    }
    // No settings.ini beside the test program: the phase table is hidden.
    EXPECT_FALSE(Item(IDC_PHASE_GROUP)->isVisible());
    EXPECT_FALSE(Item(kPhaseEdits[0])->isVisible());

    page.EnableActionButtons(true);
    EXPECT_TRUE(Item(IDC_SAVE_EEPROM)->isEnabled());
}

// The page at 880 pixels needs no horizontal scrolling, and each visible control's text fits its
// box, once the phase table is shown as well.
TEST_F(BasicParamPage, FitsThePaneAndEveryTextItsBox)
{
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_LE(page.width(), view->viewport()->width());

    QTemporaryDir folder;
    QFile settings(QDir(folder.path()).filePath(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // A non-zero Show under [PhaseData] is what shows the phase table; ShowPhaseData takes the
    // folder as a prefix ending in '/'.
    settings.write("[PhaseData]\r\nShow=5\r\n");
    settings.close();
    page.ShowPhaseData(folder.path() + u'/');
    EXPECT_TRUE(Item(IDC_PHASE_GROUP)->isVisible());
    EXPECT_TRUE(Item(kPhaseEdits[15])->isVisible());

    // The action buttons on the page, the rest on the form that scrolls under them.
    QWidget* form = page.findChild<QScrollArea*>()->widget();
    EXPECT_EQ(Item(IDC_SETUP)->parentWidget(), &page);
    // Only direct children of the page (the action buttons) and of the scrolling form are checked;
    // visibility is judged relative to the page, so controls scrolled out of view still count.
    for (QWidget* w : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly) + form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(&page))
            continue;
        const QString name = w->objectName() + u' ';
        const int textHeight = w->fontMetrics().height();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A word-wrapping label may take several lines, so its height for its width is
            // compared; any other label must fit its text on one line.
            if (label->wordWrap())
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name.toStdString() << label->text().toStdString();
            else
                EXPECT_LE(label->sizeHint().width(), label->width()) << name.toStdString() << label->text().toStdString();
            EXPECT_GE(label->height(), textHeight) << label->text().toStdString();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
            EXPECT_GE(button->height(), textHeight) << button->text().toStdString();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The longest item fits the closed box, whichever is chosen.
            EXPECT_LE(combo->sizeHint().width(), combo->width()) << name.toStdString();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The text's advance plus an 8-pixel allowance must fit the edit; group-box titles get
            // the same allowance.
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()) + 8, edit->width()) << edit->text().toStdString();
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->title()) + 8, box->width()) << box->title().toStdString();
        }
    }
    // The pictures go beside the test program or into the build folder for inspection; the save
    // itself must succeed.
    EXPECT_TRUE(page.grab().save(PictureFolder() + QStringLiteral("/basic_param_page.png")));
    EXPECT_TRUE(view->grab().save(PictureFolder() + QStringLiteral("/basic_param_pane.png")));
}

// UpdateData(true) stops at the first bad field (1030, below its minimum of 4). The model's
// encoder count is 4, not the rejected 3, and rated speed (1036, which comes later) keeps 0 rather
// than the typed 3000. Focus goes to the failing edit.
TEST_F(BasicParamPage, RejectedInputKeepsTheFocusAndTheLaterFields)
{
    Type(1036, "3000");
    Type(1030, "3");
    Type(1324, "abc");
    // The form scrolled to its end: the failing field at its top is brought into view before
    // the prompt says what is wrong with it.
    auto* area = page.findChild<QScrollArea*>();
    // Scrolled to the end, the encoder field near the form's top is out of view, as the assertion
    // before UpdateData confirms.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QWidget* encoder = Item(1030);
    bool inViewAtPrompt = false;
    SetMessageBoxHandler([&](const MessageBoxRequest& request) {
        boxes << request.text;
        // Measured inside the handler, so it tells where the field was at the moment the prompt
        // appeared, not afterwards.
        inViewAtPrompt = area->viewport()->rect().contains(QRect(encoder->mapTo(area->viewport(), QPoint()), encoder->size()));
        return IDOK;
    });
    ASSERT_FALSE(area->viewport()->rect().contains(encoder->mapTo(area->viewport(), QPoint())));
    EXPECT_FALSE(page.UpdateData(true));
    EXPECT_TRUE(inViewAtPrompt);
    EXPECT_EQ(boxes, QStringList { QStringLiteral("请输入一个 4 至 2147483647 之间的整数。") });
    EXPECT_EQ(page.focusWidget(), Item(1030));
    EXPECT_EQ(page.Model().m_nEncoderCounts, 4);
    EXPECT_EQ(page.Model().m_nRatedSpeed, 0);

    // A limit check takes the form and shows the members again: the rejected texts go.
    boxes.clear();
    Type(1030, "4000");
    // The limit check runs the exchange again: the encoder and speed are now taken, the exchange
    // stops at the "abc" in 1324 with the integer prompt, and the members are written back,
    // turning that text into "0".
    Click(IDC_SCALE_LIMIT);
    EXPECT_EQ(boxes, QStringList { QStringLiteral("请输入一个整数。") });
    EXPECT_EQ(page.Model().m_nEncoderCounts, 4000);
    EXPECT_EQ(page.Model().m_nRatedSpeed, 3000);
    EXPECT_EQ(page.Model().m_bScaleLimit, 1);
    EXPECT_EQ(Text(1324), QStringLiteral("0"));
}

// The wheel scrolls the form; a list takes it only once the user has clicked into it.
TEST_F(BasicParamPage, TheWheelScrollsTheFormAndChangesNoListUnderThePointer)
{
    // Installs the application-wide wheel handling under test before any wheel event is sent.
    WheelGuard::Install();
    QScrollBar* bar = page.findChild<QScrollArea*>()->verticalScrollBar();
    // Halfway down, so a downward wheel step has room to move the bar.
    bar->setValue(bar->maximum() / 2);
    // StrongFocus rather than WheelFocus: a wheel turn must not focus the list and so start
    // changing it.
    EXPECT_EQ(Item(IDC_HOME_MODE)->focusPolicy(), Qt::StrongFocus) << "the wheel gives no focus";
    for (int id : { kIoInFuncCombos[0], IDC_HOME_MODE }) {
        const int scrolled = bar->value();
        // A downward step of one notch (-120) over the list, with no button or modifier held.
        QWheelEvent wheel({ 5, 5 }, Item(id)->mapToGlobal(QPoint(5, 5)), {}, { 0, -120 }, Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Item(id), &wheel);
        const bool focused = Item(id)->hasFocus();
        // Unfocused, the list keeps index 0 and the form scrolls on; focused, the step moves the
        // list to index 1 and the form stays.
        EXPECT_EQ(Item<QComboBox>(id)->currentIndex(), focused ? 1 : 0) << id;
        EXPECT_EQ(bar->value() > scrolled, !focused) << id;
        // The window must be active for setFocus to give focus, so the second pass meets
        // IDC_HOME_MODE focused, as a click into it would leave it.
        QApplication::setActiveWindow(view.get());
        Item(IDC_HOME_MODE)->setFocus(Qt::MouseFocusReason);
    }
}

TEST_F(BasicParamPage, ControlsFollowTheirRules)
{
    // Port 3 (IO4) as an output swaps to its output-type list and loses its level control 1126; as
    // an input it regains it.
    Click(kIoOutputRadios[3]);
    EXPECT_TRUE(Item(kIoOutTypeCombos[3])->isVisible());
    EXPECT_FALSE(Item(kIoPullCombos[3])->isVisible());
    EXPECT_FALSE(Item(1126)->isEnabled());
    Click(kIoInputRadios[3]);
    EXPECT_TRUE(Item(1126)->isEnabled());

    Choose(IDC_COMMAND, 7);
    EXPECT_EQ(Item<QLabel>(IDC_PWM_DEAD_PREFIX)->text(), QStringLiteral("0 -"));
    // A selection made by code leaves the labels.
    Item<QComboBox>(IDC_COMMAND)->setCurrentIndex(2);
    EXPECT_EQ(Item<QLabel>(IDC_PWM_DEAD_PREFIX)->text(), QStringLiteral("0 -"));

    Click(IDC_THRESHOLD_MANUAL);
    EXPECT_EQ(page.Model().m_nThresholdMode, 2);
    EXPECT_TRUE(Item(IDC_THRESHOLD_VOLTAGE)->isEnabled());
    Click(IDC_THRESHOLD_BUS);
    EXPECT_EQ(page.Model().m_nThresholdMode, 0);
    EXPECT_FALSE(Item(IDC_THRESHOLD_VOLTAGE)->isEnabled());

    Click(IDC_AUX_ENC_OUTPUT);
    Click(IDC_AUX_ENCODER);
    EXPECT_TRUE(Checked(IDC_AUX_ENC_INPUT));
    EXPECT_FALSE(Checked(IDC_AUX_ENC_OUTPUT));
    EXPECT_FALSE(Item(IDC_AUX_ENC_OUTPUT)->isEnabled());

    Choose(IDC_HOME_MODE, 1);
    EXPECT_TRUE(Item(IDC_HOME_CURRENT)->isEnabled());
    EXPECT_FALSE(Item(IDC_HOME_RANGE)->isEnabled());

    Choose(IDC_BRAKE_MODE, 1);
    EXPECT_FALSE(Item(IDC_BRAKE_CLOSE)->isEnabled());
    Choose(IDC_BRAKE_MODE, 0);
    EXPECT_TRUE(Item(IDC_BRAKE_CLOSE)->isEnabled());

    Click(IDC_PHASE_ACTIVATE);
    EXPECT_TRUE(Item(IDC_PHASE_AUTO)->isEnabled());
    Click(IDC_CHANGE_BAUD);
    EXPECT_TRUE(Item(IDC_RS232_BAUD)->isEnabled());

    // Position mode (run mode 1) makes command source 1048 unavailable, as in RunModeRule; none of
    // these changes raises a box.
    Click(IDC_POSITION);
    EXPECT_EQ(page.Model().m_nRunMode, 1);
    EXPECT_FALSE(Item(1048)->isEnabled());
    EXPECT_TRUE(boxes.isEmpty());
}

// Without a drive, brake and auto each prompt once; the first click on the still-disabled auto
// button does nothing, and no command is logged.
TEST_F(BasicParamPage, BrakeAndAutoAskForADriveAndKeepStateWhenTheCommandFails)
{
    g_bDriveConnected = 0;
    Click(IDC_BRAKE_CLOSE);
    Click(IDC_PHASE_AUTO); // disabled: no click reaches it
    Item(IDC_PHASE_AUTO)->setEnabled(true);
    Click(IDC_PHASE_AUTO);
    EXPECT_EQ(boxes, (QStringList { QStringLiteral("Please connect Drive"), QStringLiteral("Please connect Drive") }));
    EXPECT_TRUE(LogLines().isEmpty());

    // Connected, but the channel is closed: the command is logged, the brake state stays.
    boxes.clear();
    g_bDriveConnected = 1;
    // The command is logged but fails on the closed channel, so the brake is still taken as open:
    // close stays offered and open stays off.
    Click(IDC_BRAKE_CLOSE);
    EXPECT_EQ(LogLines(), QStringList { QStringLiteral("SCMS1") });
    EXPECT_EQ(page.Model().m_bBrakeOpen, 1);
    EXPECT_TRUE(Item(IDC_BRAKE_CLOSE)->isEnabled());
    EXPECT_FALSE(Item(IDC_BRAKE_OPEN)->isEnabled());

    // "Auto" goes past a faulty other field, sends no junk current and asks for an empty one.
    Type(1324, "abc");
    // "2500" sends CPA2500 even though 1324 holds junk; "abc" gives no usable current and sends
    // nothing; the empty text prompts for a current, the last box.
    for (const char* current : { "2500", "abc", "" }) {
        Type(IDC_PHASE_CURRENT, current);
        Click(IDC_PHASE_AUTO);
    }
    EXPECT_EQ(LogLines(), QStringList { QStringLiteral("CPA2500") });
    EXPECT_EQ(boxes.last(), QStringLiteral("Please enter a phase current limit"));
}

TEST_F(BasicParamPage, RepliesArriveAsMessagesThatCarryTheirText)
{
    // The reply to query 31 arrives as a posted message and changes nothing until it is delivered;
    // afterwards the edit and the model both hold 4000.
    PostMessage(&page, WM_PARAM_REPLY, 0, 31, "4000\r");
    QCoreApplication::sendPostedEvents(&page);
    EXPECT_EQ(Text(IDC_ENCODER), QStringLiteral("4000"));
    EXPECT_EQ(page.Model().m_nEncoderCounts, 4000);
    // A query the page does not read: -1, nothing changes.
    EXPECT_EQ(SendMessage(&page, WM_PARAM_REPLY, 0, 145, "7"), -1);
}

TEST_F(BasicParamPage, WorkersHoldTheButtonsAndReportFailuresOnceAtTheEnd)
{
    // The channel is closed: every command fails at once, and the write still runs to its end.
    Click(IDC_SETUP);
    for (int id : kActionButtons)
        EXPECT_FALSE(Item(id)->isEnabled()) << id;
    ASSERT_TRUE(page.IsBusy());
    Click(IDC_READ); // disabled: no click reaches it
    EXPECT_TRUE(boxes.isEmpty());
    // A click already queued, or a read after factory defaults, meets the running write.
    QMetaObject::invokeMethod(Item<QAbstractButton>(IDC_READ), "clicked", Q_ARG(bool, false));
    EXPECT_EQ(boxes, QStringList { QStringLiteral("Setting parameters......") });
    // Activation while busy starts nothing.
    SendMessage(&page, WM_PAGE_ACTIVATED, 0, 0);
    // Up to 30 seconds for the background write to end; the page then shows one summary naming the
    // first failed command and the reason.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !page.IsBusy(); }, 30000));
    const QString closed = QStringLiteral("RS232设备未打开");
    EXPECT_EQ(boxes, (QStringList { QStringLiteral("Setting parameters......"),
                         QStringLiteral("Of 77 commands, 77 could not be sent. The first: \"SMOD0\" (%1).").arg(closed) }));
    for (int id : kActionButtons)
        EXPECT_TRUE(Item(id)->isEnabled()) << id;
    const QStringList lines = LogLines();
    // The 76 command lines come first and the reasons follow, so index 76 holds the first "not
    // sent" line.
    EXPECT_EQ(lines.size(), 2 * 76) << "each command, then each with why it failed";
    EXPECT_EQ(lines[76], QStringLiteral("SMOD0: not sent (%1)").arg(closed));

    // A read of a closed channel: each query logged with why, nothing decoded, the fields
    // marked, and one message at the end.
    boxes.clear();
    Type(IDC_ENCODER, "4000");
    Click(IDC_READ);
    // While reading, the Read button becomes "Stop"; the Setup click emitted during it meets the
    // running read with the "Reading from Driver" box.
    EXPECT_EQ(Item<QAbstractButton>(IDC_READ)->text(), QStringLiteral("Stop"));
    QMetaObject::invokeMethod(Item<QAbstractButton>(IDC_SETUP), "clicked", Q_ARG(bool, false));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !page.IsBusy(); }, 30000));
    EXPECT_EQ(boxes, (QStringList { QStringLiteral("Reading from Driver"),
                         QStringLiteral("83 of 83 settings were not read from the drive; their fields are marked. The "
                                        "first: GMOD (%1), GENC (%1), GSP (%1).").arg(closed) }));
    EXPECT_EQ(LogLines().size(), 2 * 83);
    EXPECT_EQ(Item<QAbstractButton>(IDC_READ)->text(), QStringLiteral("Read"));
    // A failed read decodes nothing, so the typed 4000 stays.
    EXPECT_EQ(Text(IDC_ENCODER), QStringLiteral("4000"));
    // A mark goes when its field is read or edited, a radio group's as a whole.
    auto marked = [this](int id) { return Item(id)->property("notRead").toBool(); };
    // Every field the read should have filled carries the notRead property; the phase current,
    // which this read does not fill, does not.
    for (int id : { IDC_ENCODER, 1036, IDC_VELOCITY, IDC_TORQUE, IDC_COMMAND, kIoOutTypeCombos[3], IDC_PHASE_CURRENT })
        EXPECT_EQ(marked(id), id != IDC_PHASE_CURRENT) << id;
    // A reply clears the encoder's mark, a keystroke clears 1036's, and clicking Position clears
    // velocity and torque together; the command list, untouched, stays marked.
    SendMessage(&page, WM_PARAM_REPLY, 0, 31, "4000\r");
    QTest::keyClick(Item(1036), Qt::Key_5);
    Click(IDC_POSITION);
    for (int id : { IDC_ENCODER, 1036, IDC_VELOCITY, IDC_TORQUE, IDC_COMMAND })
        EXPECT_EQ(marked(id), id == IDC_COMMAND) << id;

    // The read on activation tells the log alone.
    boxes.clear();
    // The read started by activation reports only in the log, never in a box.
    SendMessage(&page, WM_PAGE_ACTIVATED, 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !page.IsBusy(); }, 30000) && boxes.isEmpty());
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("83 of 83 settings were not read from the drive")));

    // The store that fails says so, and is offered no more.
    boxes.clear();
    // A failed store shows the error, logs the command with its carriage return, and turns its own
    // button off.
    Click(IDC_SAVE_EEPROM);
    EXPECT_EQ(boxes, QStringList { QStringLiteral("Save to EEPROM failed: RS232设备未打开") });
    EXPECT_EQ(LogLines(), QStringList { QStringLiteral("ESA\r") });
    EXPECT_FALSE(Item(IDC_SAVE_EEPROM)->isEnabled());
}

TEST_F(BasicParamPage, FactoryDefaultsAskFirstAndReadOnlyAfterTheyTookEffect)
{
    // The handler answers every box with `answer`, so the first restore is declined and sends
    // nothing.
    int answer = IDNO;
    SetMessageBoxHandler([this, &answer](const MessageBoxRequest& request) {
        boxes << request.text;
        return answer;
    });
    Click(IDC_RESTORE_DEFAULTS);
    EXPECT_TRUE(LogLines().isEmpty());
    answer = IDYES;
    Click(IDC_RESTORE_DEFAULTS);
    EXPECT_EQ(boxes, (QStringList { QStringLiteral("if restore the factory setting?"),
                         QStringLiteral("if restore the factory setting?"),
                         QStringLiteral("Restore Defaults failed: RS232设备未打开") }));
    EXPECT_EQ(LogLines(), QStringList { QStringLiteral("FCFG\r") });
    // The read that follows a restore starts only after a successful one, so a failed restore
    // leaves the page idle.
    EXPECT_FALSE(page.IsBusy()); // no read follows a failed restore

    g_bDriveConnected = 0;
    boxes.clear();
    for (int id : { IDC_RESTORE_DEFAULTS, IDC_SETUP, IDC_READ })
        Click(id);
    EXPECT_EQ(boxes, QStringList(3, QStringLiteral("Please connect Drive")));
    // Activation without a drive returns -1 and starts no read.
    EXPECT_EQ(SendMessage(&page, WM_PAGE_ACTIVATED, 0, 0), -1);
    EXPECT_FALSE(page.IsBusy());
}

TEST_F(BasicParamPage, ARunningWriteEndsWithThePage)
{
    Click(IDC_SETUP);
    ASSERT_TRUE(page.IsBusy());
    // Lets the background write send some commands before the view, and the page it owns, is
    // destroyed.
    QTest::qWait(100);
    view.reset();
    // Stopped between two commands: far fewer than the 77 lines of a whole write.
    const int lines = static_cast<int>(LogLines().size());
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, 70);
}

namespace {

// The page with file dialogs that answer `chosen` (empty: cancelled) and record what they
// were asked, and questions answered with `answer`.
class BasicParamFiles : public BasicParamPage {
protected:
    // The base SetUp runs first, and this handler then replaces its IDOK-only one.
    void SetUp() override
    {
        BasicParamPage::SetUp();
        SetMessageBoxHandler([this](const MessageBoxRequest& request) {
            boxes << request.text, types.push_back(request.type);
            // Only yes/no questions get `answer`; every other box gets IDOK, and each box's type
            // is recorded for the question-style check.
            return (request.type & MB_YESNO) ? answer : IDOK;
        });
        SetFileDialogHandler([this](const FileDialogRequest& request) {
            dialogs.push_back(request);
            return chosen;
        });
    }
    void TearDown() override
    {
        // The file handler is removed before the base TearDown puts back the message-box handler
        // and the drive flag.
        SetFileDialogHandler({});
        BasicParamPage::TearDown();
    }
    // A path inside the temporary folder; folders named in it are not created, which the save test
    // uses for a path that cannot be written.
    QString File(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }
    QString ComboText(int id) const { return Item<QComboBox>(id)->currentText(); }

    std::vector<FileDialogRequest> dialogs;
    std::vector<unsigned> types;
    QString chosen;
    int answer = IDYES;
    QTemporaryDir folder;
};

} // namespace

// Saving needs a drive and takes the form first: without a drive no dialog opens; a rejected field
// ends the save with the integer prompt and writes no file.
TEST_F(BasicParamFiles, SaveNeedsADriveAndSaysSavedOnlyWhenTheFileWasWritten)
{
    g_bDriveConnected = 0;
    Click(IDC_SAVE_FILE);
    EXPECT_EQ(boxes, QStringList { "Please connect Drive" });
    EXPECT_TRUE(dialogs.empty());

    g_bDriveConnected = 1;
    boxes.clear();
    chosen = File("a.qzd");
    Type(IDC_ENCODER, "4000x");
    Click(IDC_SAVE_FILE);
    EXPECT_EQ(boxes, QStringList { kPromptInteger });
    EXPECT_FALSE(QFile::exists(chosen)) << "a rejected field ends the save";

    boxes.clear();
    Type(IDC_ENCODER, "4000");
    Click(IDC_SAVE_FILE);
    EXPECT_TRUE(dialogs.back().save);
    EXPECT_EQ(dialogs.back().filter, QStringLiteral("Pask Data Files (*.qzd)"));
    EXPECT_EQ(boxes, QStringList { "Parameters file saved" });
    // The file is an INI file whose [option] section holds each setting under its label; the
    // encoder's value is read back.
    CIniFile saved(chosen);
    ASSERT_TRUE(saved.ReadFile());
    EXPECT_EQ(saved.GetValue("option", "编码器分辨率"), "4000");

    // A path in a folder that does not exist and a path that is a folder both fail, and the
    // message starts with the quoted path and a line break.
    for (const QString& path : { File("missing/b.qzd"), folder.path() }) {
        boxes.clear();
        chosen = path;
        Click(IDC_SAVE_FILE);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Parameters file not saved: \"%1\"\n").arg(path)));
    }
    EXPECT_TRUE(LogLines().isEmpty()) << "files are no drive traffic";
}

TEST_F(BasicParamFiles, TheDialogsStartInTheDocumentsFolderThenWhereTheLastFileWas)
{
    // Removing the remembered "Files" entries makes the first dialog start in the Documents
    // folder.
    OpenProfile()->remove(QStringLiteral("Files"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(QDir(folder.path()).mkpath("kept"));
    const QString kept = File("kept");
    const struct {
        int button;
        QString chosen; // empty: cancelled
        QString startsIn;
    } steps[] = {
        { IDC_LOAD_FILE, "", documents },
        { IDC_SAVE_FILE, File("kept/a.qzd"), documents },
        { IDC_LOAD_FILE, "", kept },
        { IDC_SAVE_FILE, "", kept },
    };
    // Any question is answered No; the cancelled loads never reach the question.
    answer = IDNO;
    // Traced: a cancelled load starts in Documents; the save to kept/a.qzd also starts there;
    // after it, a cancelled load and a cancelled save both start in "kept", where that file went.
    for (const auto& step : steps) {
        chosen = step.chosen;
        Click(step.button);
        EXPECT_EQ(dialogs.back().folder, step.startsIn) << step.button << " " << step.chosen.toStdString();
    }
    // Once "kept" is gone, the next dialog falls back to Documents.
    ASSERT_TRUE(QDir(kept).removeRecursively());
    Click(IDC_LOAD_FILE);
    EXPECT_EQ(dialogs.back().folder, documents) << "a folder that is gone";
    // Documents differs from the program's folder, so the checks above tell the two apart.
    EXPECT_NE(documents, GetModuleFolderPath());
}

TEST_F(BasicParamFiles, LoadAsksThenPutsTheFileIntoThePage)
{
    // Distinct values are set in many kinds of control and saved, then changed and committed, so a
    // load that works shows each saved value coming back.
    chosen = File("page.qzd");
    Type(IDC_ENCODER, "4000");
    Type(1042, "12.5");
    Type(kPhaseEdits[0], "-9");
    Click(kIoOutputRadios[0]);
    Choose(kIoOutTypeCombos[0], 1);
    Click(IDC_THRESHOLD_MANUAL);
    Choose(IDC_HOME_MODE, 1);
    Choose(IDC_BRAKE_MODE, 2);
    Click(IDC_SAVE_FILE);
    ASSERT_EQ(boxes, QStringList { "Parameters file saved" });

    Type(IDC_ENCODER, "8");
    Type(kPhaseEdits[0], "3");
    Click(kIoInputRadios[0]);
    Click(IDC_THRESHOLD_65V);
    Choose(IDC_HOME_MODE, 0);
    Choose(IDC_BRAKE_MODE, 0);
    // UpdateData(true) commits the changed values to the model, so the later comparison is against
    // a settled page.
    ASSERT_TRUE(page.UpdateData(true));

    answer = IDNO;
    // No to the question leaves the page as it is.
    Click(IDC_LOAD_FILE);
    EXPECT_EQ(boxes.back(), QStringLiteral("If chang current parameters?"));
    EXPECT_EQ(Text(IDC_ENCODER), QStringLiteral("8")) << "No leaves the page";

    answer = IDYES;
    g_bDriveConnected = 0; // loading needs no drive
    // With a drive flag of 0 the load still runs, and it sends no drive traffic.
    Click(IDC_LOAD_FILE);
    EXPECT_FALSE(dialogs.back().save);
    EXPECT_EQ(Text(IDC_ENCODER), QStringLiteral("4000"));
    // "12.5" was saved as 12, so 12 comes back.
    EXPECT_EQ(Text(1042), QStringLiteral("12")) << "the dead range is filed as a whole number";
    EXPECT_EQ(Text(kPhaseEdits[0]), QStringLiteral("-9"));
    EXPECT_TRUE(Checked(kIoOutputRadios[0]));
    EXPECT_FALSE(Item(kIoPullCombos[0])->isVisible());
    EXPECT_EQ(ComboText(kIoOutTypeCombos[0]), QStringLiteral("PNP"));
    EXPECT_TRUE(Checked(IDC_THRESHOLD_MANUAL));
    EXPECT_TRUE(Item(IDC_THRESHOLD_VOLTAGE)->isEnabled());
    // The loaded home mode 1 and brake mode 2 take effect on the controls as their rules say, not
    // only in the values shown.
    EXPECT_TRUE(Item(IDC_HOME_CURRENT)->isEnabled()) << "a current-triggered home offers its current";
    EXPECT_FALSE(Item(IDC_BRAKE_CLOSE)->isEnabled());
    EXPECT_FALSE(Item(IDC_BRAKE_OPEN)->isEnabled());
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(BasicParamFiles, AFileWithoutTheSettingsLeavesThePageAndAPartialOneSaysWhatItHeld)
{
    chosen = File("hostile.qzd");
    Type(IDC_ENCODER, "8000");
    // A file that holds two settings, encoded with WideToAnsi as the program's files are: HLA and
    // the encoder resolution.
    const QByteArray partial = WideToAnsi(QStringLiteral("[option]\r\nHLA=5\r\n编码器分辨率=4000\r\n"));
    // Three files in turn: an empty one, a 15-byte string whose length is given so its zero bytes
    // are kept, and the partial one.
    for (const QByteArray& bytes : { QByteArray(), QByteArray("\xFF\x00[option]\r\n\x81=\xFE\n\x00=\r[\x80", 15), partial }) {
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        file.close();
        Click(IDC_LOAD_FILE);
        // The first two are refused with the same message and leave 8000; the partial one raises a
        // question that is answered Yes and loads 4000.
        EXPECT_EQ(Text(IDC_ENCODER), QLatin1String(bytes == partial ? "4000" : "8000")) << "refused files leave the page";
    }
    const QString refused
        = QStringLiteral("Parameters file not loaded: \"%1\"\nIt holds none of the 105 settings of a parameter file.");
    const QString partialQuestion
        = QStringLiteral("The file holds 2 of the 105 settings; the other 103 would be set to 0.\nLoad it?");
    EXPECT_EQ(boxes, (QStringList { refused.arg(chosen), refused.arg(chosen), partialQuestion }));
    // HLA is loaded into the first phase edit.
    EXPECT_EQ(Text(kPhaseEdits[0]), QStringLiteral("5"));
    // The question comes before anything changes, so No leaves the typed 8000.
    answer = IDNO; // asked before anything changes
    Type(IDC_ENCODER, "8000");
    Click(IDC_LOAD_FILE);
    EXPECT_EQ(Text(IDC_ENCODER), QStringLiteral("8000"));
}

// Setup and "Save to File" ask first while fields hold values this drive did not give; a refusal
// ("ERR") is the drive's own answer, and an edit or a later reply takes a field off the list.
TEST_F(BasicParamFiles, SetupAndSaveAskWhileFieldsHoldValuesTheDriveDidNotGive)
{
    // Every query answers "1" except those replaced just after: four time out, GENC refuses with
    // ERR2 and GADR answers 2.
    for (const ParamQuery& query : ReadAllQueries(g_nFirmwareVersion.load()))
        drive.Serial(query.mnemonic, "1");
    for (const char* lost : { "GPL", "GPH", "GP", "GIOA" })
        drive.Fail(QString::fromLatin1(lost), COMM_RS232_TIMEOUT);
    drive.Serial("GENC", "ERR2");
    drive.Serial("GADR", "2");
    SendMessage(&page, WM_PAGE_ACTIVATED, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page.IsBusy(); }, 30000));
    boxes.clear();
    answer = IDNO;
    Click(IDC_SETUP);
    Click(IDC_SAVE_FILE);
    const QString question = QStringLiteral("4 settings were not read from this drive, the first: From (GPL), To (GPH), "
                                            "P.Velocity (GP).\n%1 them anyway?");
    // Both Setup and Save ask the same yes/no question with No as the default button; declined, no
    // dialog opens and no write starts.
    EXPECT_EQ(boxes, (QStringList { question.arg("Write"), question.arg("Save") }));
    EXPECT_EQ(types, (std::vector<unsigned>(2, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(page.IsBusy());

    // The user's own values, and the drive's answer, go without a question.
    boxes.clear();
    for (auto [id, typed] : { std::pair { IDC_LIMIT_FROM, "-5000" }, { IDC_LIMIT_TO, "50000" } })
        Item<QLineEdit>(id)->selectAll(), QTest::keyClicks(Item(id), typed);
    // With the limits and IO1's port word covered by edits, this reply to query 97 is what covers
    // the remaining unread setting, GP.
    SendMessage(&page, WM_PARAM_REPLY, 0, 97, "7\r");
    Choose(kIoInFuncCombos[0], 1); // IO1's port word, its hidden output lists too
    Click(IDC_SETUP);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !page.IsBusy(); }, 30000));
    // Nothing is left unread, so Setup writes without asking.
    EXPECT_FALSE(boxes.join(u' ').contains(QStringLiteral("anyway"))) << boxes.join(u'|').toStdString();

    // Another node is another drive: all it holds is the last drive's until it is read.
    boxes.clear();
    // The node is global and is put back right after the click, whose question has already been
    // answered (still No) when Click returns.
    g_nCurNode = 5;
    Click(IDC_SETUP);
    g_nCurNode = 1;
    EXPECT_TRUE(boxes.size() == 1 && boxes[0].startsWith(QStringLiteral("79 settings were not read from this drive, "
                                                    "the first: Command (GMOD), Encoder (GENC)"))) << boxes.join(u'|').toStdString();
}
