/*
 * Checks the run-monitor and tuning controllers on their own, with no page widgets, against the
 * scripted drive that ChartPageTest provides. Each test scripts a reply or a failure for each
 * command, calls a start, stop or toggle, and then compares the controller's state flags with the
 * commands sent, which TakeCommands reads and clears. The run controller talks over the serial
 * channel. The wave tests switch to the CAN adapter in ScriptWave before scripting. Throughout,
 * state changes only when the drive confirms a command, and a stop still goes out after a start
 * that failed part way.
 */
#include "pages/runmonitor/RunMonitorController.h"
#include "pages/tuning/TuningController.h"

#include "tests/support/QtPrinters.h"
#include "tests/pages/ChartPageTestSupport.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {


// The chart pages' controllers against a scripted drive, with a plain object as the page
// their threads would post to.
class ChartControllersTest : public ChartPageTest {
protected:
    void SetUp() override
    {
        Connect(COMM_RS232);
        // Every run transaction goes through the scripted link. The tick function always returns
        // 0u, so nothing checked here depends on the clock.
        run.SetServices({ link.Function(), [] { return 0u; }, {}, 2 });
        tuning.SetServices(link.Function(), {}, 0);
    }

    // Must run before StartWave: it moves the global channel to CAN, has GMOD answer 0x1234, and
    // has each later command of the default wave answer 0. Every call passes 6 as its last
    // argument.
    void ScriptWave()
    {
        g_nComType = COMM_CAN_USB2;
        link.Can("GMOD", 0x1234, 6);
        for (const char* command : { "SMOD4665", "SAT655363000", "SWM1", "SMOD4609", "SWM0" })
            link.Can(command, 0, 6);
    }

    // Declared before both controllers, so it is built before they are given its address and
    // destroyed after them.
    QObject page;
    RunMonitorController run { &page };
    TuningController tuning { &page };
};

}

// Position modes end by themselves (Moved, nothing held). Velocity and current modes are Held and
// need a stop. For example, RUN_CURRENT with -300 sends SMOD512 then EC-300, and StopRun then
// sends EC0.
TEST_F(ChartControllersTest, EachRunModeSendsItsCommandsAndHeldRunsStop)
{
    using RunStart = RunMonitorController::RunStart;
    const struct {
        int mode;
        int target;
        QStringList start;
        const char* stop;
    } cases[] = {
        { RUN_ABSOLUTE_POSITION, -1500, { "SMOD256", "M-1500" }, nullptr },
        { RUN_RELATIVE_POSITION, 2000, { "SMOD256", "MR2000" }, nullptr },
        { RUN_VELOCITY, 600, { "SMOD0", "V600" }, "V0" },
        { RUN_CURRENT, -300, { "SMOD512", "EC-300" }, "EC0" },
    };
    for (const auto& c : cases) {
        // The mode commands fail unanswered: their results do not count.
        for (const char* answered : { "M-1500", "MR2000", "V600", "EC-300", "V0", "EC0" })
            link.Serial(answered, "OK");
        // The target is streamed into each failure message so a failing case can be told from the
        // others.
        EXPECT_EQ(run.StartRun(c.mode, c.target), c.stop ? RunStart::Held : RunStart::Moved) << c.target;
        EXPECT_EQ(TakeCommands(), c.start) << c.target;
        EXPECT_EQ(run.IsRunHeld(), c.stop != nullptr);
        if (!c.stop)
            continue;
        // std::nullopt means the drive confirmed the stop. A refusal comes back as a message
        // string instead, as the next test shows.
        EXPECT_EQ(run.StopRun(), std::nullopt);
        EXPECT_EQ(TakeCommands(), QStringList { c.stop });
        EXPECT_FALSE(run.IsRunHeld());
    }
}

TEST_F(ChartControllersTest, ARefusedRunOrStopKeepsTheStateItHad)
{
    // A timed-out V600 gives Refused and leaves nothing held, so the retry below, with the reply
    // now scripted, reaches Held from a clean state.
    link.Fail("V600", COMM_RS232_TIMEOUT);
    EXPECT_EQ(run.StartRun(RUN_VELOCITY, 600), RunMonitorController::RunStart::Refused);
    EXPECT_FALSE(run.IsRunHeld());
    link.Serial("V600", "OK");
    ASSERT_EQ(run.StartRun(RUN_VELOCITY, 600), RunMonitorController::RunStart::Held);
    link.Fail("V0", COMM_RS232_TIMEOUT);
    // The message names the unconfirmed command and then the link's error text.
    EXPECT_EQ(run.StopRun(), QString("The drive did not confirm V0: RS232接收超时"));
    EXPECT_TRUE(run.IsRunHeld()) << "the motor may still turn: Stop stays offered";
}

TEST_F(ChartControllersTest, BrakeTogglesOnlyWhenTheDriveTakesItAndEndsAHeldRun)
{
    // SBS sets the brake and CBS clears it. Setting it also ends the held velocity run. link.Clear
    // drops the start commands so that only the two brake commands are compared.
    link.Serial("SBS", "OK");
    link.Serial("CBS", "OK");
    link.Serial("V600", "OK");
    ASSERT_EQ(run.StartRun(RUN_VELOCITY, 600), RunMonitorController::RunStart::Held);
    link.Clear();
    EXPECT_TRUE(run.ToggleBrake());
    EXPECT_TRUE(run.IsBrakeSet());
    EXPECT_FALSE(run.IsRunHeld());
    EXPECT_TRUE(run.ToggleBrake());
    EXPECT_FALSE(run.IsBrakeSet());
    EXPECT_EQ(TakeCommands(), (QStringList { "SBS", "CBS" }));

    // The two toggles left the brake off, so the next toggle sends SBS. Its failure returns false
    // and the brake stays off.
    link.Fail("SBS", COMM_RS232_TIMEOUT);
    EXPECT_FALSE(run.ToggleBrake());
    EXPECT_FALSE(run.IsBrakeSet());
}

TEST_F(ChartControllersTest, AWaveStartsAndStopsAndAFailedStartIsToldToStop)
{
    ScriptWave();
    TuningForm form;
    // A default TuningForm is the default wave, so the commands sent must equal kWaveStart
    // exactly.
    ASSERT_TRUE(tuning.StartWave(form));
    EXPECT_TRUE(tuning.IsWaveRunning());
    EXPECT_EQ(TakeCommands(), kWaveStart);
    EXPECT_EQ(tuning.StopWave(), std::nullopt);
    EXPECT_FALSE(tuning.IsWaveRunning());
    EXPECT_EQ(TakeCommands(), kWaveStop);

    // The drive may have taken the shape: it is told to stop all the same.
    link.Fail("SWM1", 11);
    // With SWM1 failing, StartWave returns false, yet the full stop sequence still follows the
    // start commands.
    EXPECT_FALSE(tuning.StartWave(form));
    EXPECT_EQ(TakeCommands(), kWaveStart + kWaveStop);
    link.Fail("GMOD", 11);
    // A failed GMOD ends the attempt at its first command: no stop sequence follows and no wave
    // counts as running.
    EXPECT_FALSE(tuning.StartWave(form));
    EXPECT_EQ(TakeCommands(), QStringList { "GMOD" });
    EXPECT_FALSE(tuning.IsWaveRunning());
}

TEST_F(ChartControllersTest, AStopTheDriveRefusesKeepsTheWaveRunningAndExitStopsItUnasked)
{
    ScriptWave();
    ASSERT_TRUE(tuning.StartWave(TuningForm {}));
    // The refused SWM0 returns a message and leaves the wave counted as running. SWM0 is then
    // scripted again and StopOnExit sends the stop sequence without being asked to report.
    link.Fail("SWM0", 11);
    EXPECT_TRUE(tuning.StopWave().value_or("").startsWith("The drive did not confirm SWM0"));
    EXPECT_TRUE(tuning.IsWaveRunning());
    link.Can("SWM0", 0, 6);
    link.Clear();
    tuning.StopOnExit();
    EXPECT_FALSE(tuning.IsWaveRunning());
    EXPECT_EQ(TakeCommands(), kWaveStop);
}
