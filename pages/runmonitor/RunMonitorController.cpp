/*
 * Holds the drive-side state of the run-monitor page: whether a run is held and in which mode, the
 * brake state, and the polling thread. Commands go through the stored transact with logging. A
 * held run, its stop and a brake flip are recorded only once the drive's answer is Ok, so a failed
 * stop or toggle leaves the state as it was. SetServices must come before StartPolling and
 * StopPolling, which use the thread it makes.
 */
#include "pages/runmonitor/RunMonitorController.h"

#include "link/LogRing.h"
#include "pages/runmonitor/RunMonitorCommands.h"
#include "shell/Globals.h"

#include <chrono>
#include <thread>

RunMonitorController::RunMonitorController(QObject* page)
    : m_page(page)
{
}

void RunMonitorController::SetServices(MonitorThread::Services services)
{
    // While the thread runs, new services are ignored entirely, transact included, so the commands
    // and the thread keep the same link.
    if (m_thread && m_thread->IsRunning())
        return;
    m_transact = services.transact;
    // Replacing the pointer destroys the previous thread object, which is not running.
    m_thread = std::make_unique<MonitorThread>(m_page, std::move(services));
}

RunMonitorController::RunStart RunMonitorController::StartRun(int runMode, int target)
{
    DriveAnswer answer;
    // Steps run in order, with the pauses they ask for; only the last answer is kept for the check
    // below.
    for (const RunStep& step : RunStartCommands(runMode, target)) {
        answer = LoggedExchange(m_transact, step.command);
        if (step.pauseAfterMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseAfterMs));
    }
    // A mode that does not hold reports Moved whatever the answers were.
    if (!RunModeHolds(runMode)) {
        m_bRunToggle = false;
        return RunStart::Moved;
    }
    if (!answer.Ok())
        return RunStart::Refused;
    m_bRunToggle = true;
    // Remembered so StopRun sends the stop for the mode actually held.
    m_nHeldRunMode = runMode;
    return RunStart::Held;
}

std::optional<QString> RunMonitorController::StopRun()
{
    const QString command = RunStopCommand(m_nHeldRunMode);
    const DriveAnswer answer = LoggedExchange(m_transact, command);
    if (!answer.Ok())
        return UnconfirmedText(QString(command).remove(u'\r'), answer.result);
    m_bRunToggle = false;
    return std::nullopt;
}

bool RunMonitorController::ToggleBrake()
{
    // The command depends on the current brake state, which flips only when the drive confirms.
    if (!LoggedExchange(m_transact, BrakeToggleCommand(m_bBrake)).Ok())
        return false;
    m_bRunToggle = false;
    m_bBrake = !m_bBrake;
    return true;
}

bool RunMonitorController::StartPolling(const QString& query)
{
    // The flags are set only when the thread started.
    if (!m_thread->Start(query))
        return false;
    m_bMonitoring = true;
    g_bMonitoring = 1;
    return true;
}

void RunMonitorController::StopPolling()
{
    // The global flag clears before the thread is stopped.
    g_bMonitoring = 0;
    m_thread->Stop();
    m_bMonitoring = false;
}
