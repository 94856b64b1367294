/*
 * Drives the PID-tuning page, shown on its own, through its controls by id, against a scripted CAN
 * drive whose default wave replies are set in SetUp. Tests check the wave start and stop commands,
 * the enabled state of the wave-setting controls, button captions, per-curve Y ranges after the
 * view buttons, sample and chart-notification handling, saved data, and the host-timed wave. The
 * page lives in a unique_ptr so a test can destroy it mid-run and see the stop it sends. TearDown
 * destroys it before restoring the globals, so that destruction still sees the test's channel,
 * connected flag and message box handler.
 */
#include "pages/tuning/Monitor.h"

#include "controls/CLineChartCtrl2.h"
#include "pages/shared/CapturedDataFile.h"
#include "pages/tuning/SelAdjustObject.h"
#include "tests/support/QtPrinters.h"
#include "tests/pages/ChartPageTestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The controls that set up the wave. WaveControlsEnabled requires every one of them enabled: false
// while a wave runs, true once it has stopped.
const int kWaveControls[] = { 1017, 1104, 1248, 1242, 1243, 1246, 1239, 1240, 1241 };

// The PID-tuning page, shown on its own as no tab hosts it, against a scripted drive on a
// CAN adapter (the sampling thread finds no adapter; with no curve checked it only waits).
class TuningPageTest : public ChartPageTest {
protected:
    void SetUp() override
    {
        Connect(COMM_CAN_USB2);
        // The same script as the controller test's ScriptWave. Without it every wave command would
        // fail.
        link.Can("GMOD", 0x1234, 6);
        for (const char* command : { "SMOD4665", "SAT655363000", "SWM1", "SMOD4609", "SWM0" })
            link.Can(command, 0, 6);
        page = std::make_unique<CMonitor>();
        page->SetServices(link.Function(), PollPause {}, 0);
        ASSERT_TRUE(page->Create(nullptr));
        page->show();
        shown = page.get();
    }
    void TearDown() override
    {
        page.reset();
        ChartPageTest::TearDown();
    }

    bool WaveControlsEnabled()
    {
        return std::all_of(std::begin(kWaveControls), std::end(kWaveControls),
            [this](int id) { return page->GetDlgItem(id)->isEnabled(); });
    }
    // Unchecking every curve (button 1244) leaves the sampling thread only waiting. Button 1139
    // then starts both the wave and sampling, and the commands must be exactly kWaveStart. Any
    // kept boxes are joined into the failure message.
    void StartIdle()
    {
        Click(1244); // no curve: the thread only waits
        Click(1139);
        ASSERT_TRUE(page->Controller().IsWaveRunning() && page->Controller().IsSampling()) << boxes.join(u'\n').toStdString();
        ASSERT_EQ(TakeCommands(), kWaveStart);
    }
    // GetItemYRange writes max first and then min through pointers. The pair is returned as (min,
    // max) so it can be compared with std::pair literals.
    std::pair<double, double> Range(int curve)
    {
        double max = 0;
        double min = 0;
        page->Chart()->GetItemYRange(curve, &max, &min);
        return { min, max };
    }

    std::unique_ptr<CMonitor> page;
};

} // namespace

TEST_F(TuningPageTest, RunStartsTheWaveAndStopNeedsNoValidField)
{
    StartIdle();
    EXPECT_FALSE(WaveControlsEnabled());
    EXPECT_EQ(Button(1139)->text(), "Stop");
    EXPECT_FALSE(Button(1273)->isEnabled());
    // A field the drive could not take does not keep the wave running.
    page->findChild<QWidget*>("idc_1240")->setEnabled(true);
    Edit(1240)->setText("0");
    g_bDriveConnected = 0;
    bool samplingAtWaveStop = false;
    // Records whether sampling was still on when SWM0 went out. A true result shows the wave is
    // switched off before sampling stops.
    link.OnCall([&](const QString& command) { samplingAtWaveStop |= command == u"SWM0" && page->Controller().IsSampling(); });
    Click(1139);
    link.OnCall({});
    EXPECT_TRUE(samplingAtWaveStop) << "the wave goes off first";
    EXPECT_EQ(TakeCommands(), kWaveStop);
    EXPECT_FALSE(page->Controller().IsWaveRunning() || page->Controller().IsSampling());
    EXPECT_TRUE(WaveControlsEnabled());
    EXPECT_EQ(Button(1139)->text(), "Start");
    // After the stop, 1273 is enabled again while the hidden 1247 stays disabled.
    EXPECT_TRUE(Button(1273)->isEnabled() && !page->GetDlgItem(1247)->isEnabled()) << "the hidden check stays off";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(TuningPageTest, AWaveStillRunningWhenThePageGoesIsStoppedOnTheDrive)
{
    StartIdle();
    // Destroying the page while a wave runs sends the stop sequence to the drive.
    page.reset();
    EXPECT_EQ(TakeCommands(), kWaveStop);
}

TEST_F(TuningPageTest, LeavingThePageStopsTheWaveOnTheDrive)
{
    StartIdle();
    SendMessage(page.get(), WM_PAGE_LEAVING, 0, 0);
    EXPECT_EQ(TakeCommands(), kWaveStop);
    EXPECT_FALSE(page->Controller().IsWaveRunning() || page->Controller().IsSampling());
    // Leaving restores this idle caption, not the "Start" caption seen after a clicked stop. In Qt
    // button text, && shows a single ampersand.
    EXPECT_EQ(Button(1139)->text(), "运行&&监测");
}

TEST_F(TuningPageTest, AStopTheDriveRefusesKeepsTheWaveShownRunning)
{
    StartIdle();
    // A refused SWM0 stops sampling but leaves the wave running, the button on Stop, and one box.
    // Once SWM0 is scripted again, a second click stops the wave.
    link.Fail("SWM0", 11);
    Click(1139);
    EXPECT_TRUE(page->Controller().IsWaveRunning());
    EXPECT_FALSE(page->Controller().IsSampling());
    EXPECT_EQ(Button(1139)->text(), "Stop");
    ASSERT_EQ(boxes.size(), 1);
    link.Can("SWM0", 0, 6);
    Click(1139);
    EXPECT_FALSE(page->Controller().IsWaveRunning());
}

TEST_F(TuningPageTest, FailedWaveStartsShowCommunicationFailed)
{
    // A failure at SWM1, or at the first command GMOD, shows the same box. Neither leaves anything
    // running or any control locked.
    link.Fail("SWM1", 11);
    Click(1139);
    link.Fail("GMOD", 11);
    Click(1139);
    EXPECT_EQ(boxes, QStringList({ "Communication failed", "Communication failed" }));
    EXPECT_FALSE(page->Controller().IsWaveRunning() || page->Controller().IsSampling());
    EXPECT_TRUE(WaveControlsEnabled());
}

TEST_F(TuningPageTest, OnASerialLineTheRefusalIsFollowedByTheStoppedPage)
{
    g_nComType = COMM_RS232;
    // On the serial line the wave starts, but the sampling thread refuses with the CAN-only box.
    // The loop waits up to about 2000 ms for sampling to end, and the stop sequence must then have
    // been sent.
    link.Serial("GMOD", "4660");
    for (const char* command : { "SMOD4665", "SAT655363000", "SWM1", "SMOD4609", "SWM0" })
        link.Serial(command, "0");
    Click(1139);
    for (int i = 0; i < 2000 && page->Controller().IsSampling(); ++i)
        QTest::qWait(1);
    EXPECT_EQ(boxes, QStringList { "请使用CAN设备监测" });
    EXPECT_EQ(TakeCommands(), kWaveStart + kWaveStop);
    EXPECT_FALSE(page->Controller().IsWaveRunning() || page->Controller().IsSampling());
}

TEST_F(TuningPageTest, GainsAndPositionZero)
{
    const char* const queries[] = { "GP", "GI", "GD", "GA", "GMP", "GMK", "GMPT" };
    // Each query first answers 100 + i. The later scripts replace GMP's and GMPT's replies and
    // make GMK fail. So button 1104 reads {100, 101, 102, 103, 40000, 0, 60}, and edit 1061 shows
    // 60.
    for (int i = 0; i < 7; ++i)
        link.Can(queries[i], static_cast<uint32_t>(100 + i), 6);
    link.Fail("GMK", 11); // stays as it was
    link.Can("GMP", 40000, 6); // 16 bits read unsigned
    link.Can("GMPT", 60, 6);
    Click(1104);
    EXPECT_EQ(TakeCommands(), QStringList({ "GP", "GI", "GD", "GA", "GMP", "GMK", "GMPT" }));
    EXPECT_EQ(page->Form().gains, (TuningGains { 100, 101, 102, 103, 40000, 0, 60 }));
    EXPECT_EQ(Edit(1061)->text(), "60");
    // Button 1017 writes the seven gains, and button 1248 then sends GMOD, SMOD4609 and M0. Only
    // GMOD is given a reply buffer of 64; every other call has capacity 0.
    Click(1017);
    Click(1248);
    for (const auto& call : link.Calls()) // the gain writes and position zero's moves await no reply
        EXPECT_EQ(call.capacity, call.command == u"GMOD" ? 64 : 0) << call.command.toStdString();
    EXPECT_EQ(TakeCommands(), QStringList({ "P100", "I101", "D102", "A103", "MP40000", "MK0", "SMPT60", "GMOD", "SMOD4609", "M0" }));
    Edit(1005)->setText("0"); // A runs from 1
    // With edit 1005 at 0 the gain write fails validation and sends nothing.
    Click(1017);
    EXPECT_TRUE(TakeCommands().isEmpty());
    g_bDriveConnected = 0;
    // With no drive, position zero and activation send nothing. Activation returns -1 and the last
    // box is the connect prompt.
    Click(1248);
    EXPECT_EQ(SendMessage(page.get(), WM_PAGE_ACTIVATED, 0, 0), -1);
    EXPECT_TRUE(TakeCommands().isEmpty());
    EXPECT_EQ(boxes.last(), "Please connect Drive");
}

TEST_F(TuningPageTest, ViewButtonsWorkOnEachCurvesRange)
{
    // Curve 1 starts at ±9000 and curve 2 at ±100.
    EXPECT_EQ(Range(1), std::pair(-9000.0, 9000.0));
    EXPECT_EQ(Range(2), std::pair(-100.0, 100.0));
    // Big halves the span around the centre: 18000 becomes 9000, so ±4500. Curve 4 is not in the
    // feedback group and stays ±9000.
    Click(1146); // feedback Big: curves 1, 3 and 0
    for (int curve : { 0, 1, 3 })
        EXPECT_EQ(Range(curve), std::pair(-4500.0, 4500.0)) << curve;
    EXPECT_EQ(Range(4), std::pair(-9000.0, 9000.0));
    // Small doubles curve 2 from ±100 to ±200 and checks radio 1285.
    Click(1153); // error Small
    EXPECT_EQ(Range(2), std::pair(-200.0, 200.0));
    EXPECT_TRUE(Button(1285)->isChecked());
    Click(1144); // every curve down by a tenth of its span
    // A tenth of curve 2's 400 span is 40, giving -240 to 160. A tenth of curve 4's 18000 is 1800,
    // giving -10800 to 7200.
    EXPECT_EQ(Range(2), std::pair(-240.0, 160.0));
    EXPECT_EQ(Range(4), std::pair(-10800.0, 7200.0));
    Click(1203); // bottom line
    Edit(1197)->setText("1000");
    Click(1148);
    // Curve 1 was -4500 to 4500 and was moved down 900 to -5400 to 3600. With the bottom line
    // kept, a 1000 span gives -5400 to -4400, and curve 0 follows curve 1.
    EXPECT_EQ(Range(1), std::pair(-5400.0, -4400.0));
    EXPECT_EQ(Range(0), Range(1));
    Edit(1197)->setText("10");
    Click(1148);
    Edit(1198)->setText("50");
    QTest::keyClicks(Edit(1198), "x"); // the spans take digits only
    Click(1149);
    // A Y span of 10 is refused against the floor of 20. The typed "x" is rejected by the
    // digit-only edit, so 50 is submitted and refused as below 100.
    EXPECT_EQ(boxes, QStringList({ "Y轴跨度不能小于20", "Span of X axis is no less than 100" }));
    Click(1195); // nothing left of 0
    EXPECT_EQ(page->Chart()->m_xRange.min, 0.0);
    Click(1141);
    EXPECT_EQ(page->Chart()->m_xRange.min, 10000.0);
    // Eight Big clicks on curve 2 stop at the chart's smallest span, 20.
    for (int i = 0; i < 8; ++i)
        Click(1152); // error Big, down to the least span the chart keeps
    EXPECT_EQ(Range(2).second - Range(2).first, 20.0);
    // Feedback Small past what 32 bits hold: the span stops growing, it never wraps small.
    for (int i = 0; i < 24; ++i) {
        const double before = Range(1).second - Range(1).first;
        Click(1147);
        EXPECT_GE(Range(1).second - Range(1).first, before) << i;
    }
}

// In this page's messages the high 16 bits of lParam select the array and the low bits are the
// time step. Array 2 starts at 7 and its second sample lands at 7 + 3 = 10. Array 0 starts at 4.
TEST_F(TuningPageTest, SamplesMarkersAndReadouts)
{
    // The first sample of an array starts its curve; later ones count on from it.
    const int array2 = 2 << 16;
    SendMessage(page.get(), WM_NEW_SAMPLE, static_cast<uint32_t>(-5), array2 | 7);
    SendMessage(page.get(), WM_NEW_SAMPLE, 40, array2 | 3);
    SendMessage(page.get(), WM_NEW_SAMPLE, 9, 4);
    ASSERT_EQ(page->Samples().Array(2).size(), 2u);
    EXPECT_EQ(page->Samples().Array(2)[1].time, 10u);
    EXPECT_EQ(page->Samples().Array(2)[0].value, -5.0);
    EXPECT_EQ(page->Samples().Array(0)[0].time, 4u);
    // Past the X window: the window pages forward by its span.
    SendMessage(page.get(), WM_NEW_SAMPLE, 1, array2 | 30000);
    EXPECT_EQ(page->Chart()->m_xRange.min, 20000.0);
    EXPECT_EQ(page->Chart()->m_xRange.max, 40000.0);

    // Button 1276 swaps itself for 1277 and relabels 1274 for distances. The XDIST and YDIST
    // notifications fill edits 1024 and 1025, and the zoom notification returns -1. Button 1277
    // restores the plain X label.
    Click(1276);
    EXPECT_TRUE(page->GetDlgItem(1277)->isVisible());
    EXPECT_FALSE(page->GetDlgItem(1276)->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(page->GetDlgItem(1274))->text(), "X间距");
    SendMessage(page.get(), WM_CHART_NOTIFY, 123, CHART_NOTIFY_XDIST);
    SendMessage(page.get(), WM_CHART_NOTIFY, 2500, CHART_NOTIFY_YDIST);
    EXPECT_EQ(Edit(1024)->text(), "123");
    EXPECT_EQ(Edit(1025)->text(), "4500");
    EXPECT_EQ(SendMessage(page.get(), WM_CHART_NOTIFY, 0, CHART_NOTIFY_ZOOM), -1);
    Click(1277);
    EXPECT_EQ(qobject_cast<QLabel*>(page->GetDlgItem(1274))->text(), "X");

    // Checking the command (1170) also checks curve radio 1286 and sets form.command.
    Click(1170); // checking the command selects its curve
    EXPECT_TRUE(Button(1286)->isChecked());
    EXPECT_TRUE(page->Form().command);
}

TEST_F(TuningPageTest, HiddenControlsExistHiddenAndDisabled)
{
    // Each hidden control must exist and be both hidden and disabled. 1271 and 1272 must also be
    // checkable.
    for (int id : { 1105, 1140, 1151, 1206, 1150, 1200, 1247, 1289, 1271, 1272, 1287 }) {
        QWidget* control = page->GetDlgItem(id);
        ASSERT_TRUE(control) << id;
        EXPECT_FALSE(control->isVisible()) << id;
        EXPECT_FALSE(control->isEnabled()) << id;
    }
    EXPECT_TRUE(Button(1271)->isCheckable() && Button(1272)->isCheckable());

    // 1151 samples without a wave and is reset by leaving.
    Click(1244); // no curve: the thread only waits
    // The hidden start button's handler is called directly. It samples without a wave, and leaving
    // stops it, restores its caption and sends no command.
    page->OnBnClickedStartMonitor();
    EXPECT_TRUE(page->Controller().IsSampling() && !page->Controller().IsWaveRunning());
    EXPECT_EQ(Button(1151)->text(), "Stop");
    SendMessage(page.get(), WM_PAGE_LEAVING, 0, 0);
    EXPECT_FALSE(page->Controller().IsSampling());
    EXPECT_EQ(Button(1151)->text(), "开始监测");
    EXPECT_TRUE(TakeCommands().isEmpty());
}

TEST_F(TuningPageTest, HostTimedWaveSetsPositionModeAndStopsOnARefusedTickOrOnLeaving)
{
    link.Can("SMOD4609", 0, 6);
    // The host-timed wave sends only GMOD and SMOD4609 up front. It locks the wave controls and
    // renames 1140, and leaving the page undoes all three.
    page->OnBnClickedHostWave();
    EXPECT_EQ(TakeCommands(), QStringList({ "GMOD", "SMOD4609" }));
    EXPECT_TRUE(page->IsHostWaveRunning());
    EXPECT_EQ(Button(1140)->text(), "停止运行");
    EXPECT_FALSE(WaveControlsEnabled());
    SendMessage(page.get(), WM_PAGE_LEAVING, 0, 0);
    EXPECT_FALSE(page->IsHostWaveRunning());
    EXPECT_EQ(Button(1140)->text(), "开始运行");
    EXPECT_TRUE(WaveControlsEnabled());

    // No position is scripted: the first tick fails, the wave stops and says why.
    page->OnBnClickedHostWave();
    ASSERT_TRUE(page->IsHostWaveRunning());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !page->IsHostWaveRunning(); }, 5000));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("The drive did not confirm the wave's position")) << boxes[0].toStdString();
    EXPECT_TRUE(link.Commands().last().startsWith("M"));
    EXPECT_TRUE(WaveControlsEnabled());
}

TEST_F(TuningPageTest, SaveDataWritesArraysOneToThreeInTheCapturedDataFormat)
{
    QTemporaryDir temporary;
    const QDir folder(temporary.path());
    // Array 0 is posted but not saved. Array 1 gets -7, and array 3 gets 9 then 8.
    SendMessage(page.get(), WM_NEW_SAMPLE, 11, 0 | 5); // array 0 is not written
    SendMessage(page.get(), WM_NEW_SAMPLE, static_cast<uint32_t>(-7), (1 << 16) | 4);
    SendMessage(page.get(), WM_NEW_SAMPLE, 9, (3 << 16) | 6);
    SendMessage(page.get(), WM_NEW_SAMPLE, 8, (3 << 16) | 2);
    page->SaveData(temporary.path() + u'/');
    const QStringList files = folder.entryList({ "*.txt" }, QDir::Files);
    ASSERT_EQ(files.size(), 1) << boxes.join(u'\n').toStdString();
    QFile file(folder.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file name, minus its ".txt", is the save time. Parsing it back lets the expected bytes
    // be built with the same timestamp.
    const QDateTime when = QDateTime::fromString(files[0].chopped(4), "yyyyMMdd-HHmmss");
    const CapturedColumn columns[] = { { "Speed(rpm)", &page->Samples().Array(1) },
        { "Position(r)", &page->Samples().Array(2) }, { "Current(mA)", &page->Samples().Array(3) } };
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, FormatCapturedData(kCapturedByTuning, when, columns));
    // The file is UTF-16. Its bytes "-\0" "7\0" put the low byte first, and array 1's -7 appears
    // exactly once.
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                    .startsWith("        Velquarin －－ Monitor\r\n"));
    EXPECT_EQ(bytes.count(QByteArray("-\0" "7\0", 4)), 1) << "array 1's value";
}

TEST(SelAdjustObject, OffersTheLinesOfTheModesSwitchedOn)
{
    // Choices 1 and 2 follow the first flag and choices 3 and 4 the second. Clicking choice 4
    // records it and accepts the dialog.
    for (auto [x, y] : { std::pair { false, false }, std::pair { true, false }, std::pair { false, true } }) {
        CSelAdjustObject chooser(x, y);
        for (int choice = 1; choice <= 4; ++choice)
            EXPECT_EQ(chooser.ChoiceButton(choice)->isEnabled(), choice <= 2 ? x : y) << choice;
    }
    CSelAdjustObject chooser(true, true);
    chooser.ChoiceButton(4)->click();
    EXPECT_EQ(chooser.Choice(), 4);
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
}
