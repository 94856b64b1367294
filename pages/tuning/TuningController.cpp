/*
 * Runs the drive's own test wave and the sampling for the tuning page. StartWave reads the drive's
 * mode, sends the start commands built from that mode and the form, and sends the stop commands at
 * once if the last start command fails. StopWave and StopOnExit build their stop commands from the
 * mode saved at the start. StartSampling, StopSampling and StopOnExit need the sampler that only
 * SetServices makes.
 */
#include "pages/tuning/TuningController.h"

#include "link/LogRing.h"
#include "pages/tuning/TuningCommands.h"

#include <chrono>
#include <thread>
#include <utility>

TuningController::TuningController(QObject* page)
    : m_page(page)
{
}

void TuningController::SetServices(LinkTransaction transact, PollPause sampling, int settleMs)
{
    // While a wave or the sampler's thread runs, the call does nothing and the old transaction and
    // sampler stay.
    if (m_bWaveRunning || (m_sampler && m_sampler->IsRunning()))
        return;
    m_transact = std::move(transact);
    // Replacing the unique_ptr destroys the previous sampler, so this only happens once the check
    // above has passed.
    m_sampler = std::make_unique<SampleThread>(m_page, std::move(sampling));
    m_settleMs = settleMs;
}

namespace {
// The wave's own commands log their command lines; their failures pass without a reason.
DriveAnswer WaveExchange(const LinkTransaction& transact, const QString& command)
{
    return LoggedExchange(transact, command, kDriveReplyBytes, { LogOrder::CommandFirst, false });
}
} // namespace

bool TuningController::StartWave(const TuningForm& form)
{
    // Without a mode value nothing else is sent and the wave counts as not started.
    const DriveAnswer mode = WaveExchange(m_transact, QStringLiteral("GMOD\r"));
    if (!mode.value)
        return false;
    // Kept so that the stop commands match the mode the wave started from, even if the form
    // changes meanwhile.
    m_nSavedMode = *mode.value;
    const QStringList commands = WaveStartCommands(m_nSavedMode, form);
    // The first two answers are not checked; only the third command decides whether the wave runs.
    WaveExchange(m_transact, commands[0]);
    WaveExchange(m_transact, commands[1]);
    if (!WaveExchange(m_transact, commands[2]).Ok()) {
        // Every stop command undoes the first two, and m_bWaveRunning stays false.
        for (const QString& command : WaveStopCommands(m_nSavedMode))
            WaveExchange(m_transact, command);
        return false;
    }
    m_bWaveRunning = true;
    return true;
}

std::optional<QString> TuningController::StopWave()
{
    const QStringList commands = WaveStopCommands(m_nSavedMode);
    WaveExchange(m_transact, commands[0]);
    const DriveAnswer stop = WaveExchange(m_transact, commands[1]);
    // The flag stays true on failure, so a later StopWave or StopOnExit sends the stop again.
    if (!stop.Ok())
        return UnconfirmedText(QStringLiteral("SWM0"), stop.result);
    m_bWaveRunning = false;
    return std::nullopt;
}

bool TuningController::StartSampling(bool feedback, bool command)
{
    // Sleeps on the calling thread so the wave settles before samples are taken; zero or less
    // skips the wait.
    if (m_settleMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_settleMs));
    m_bSampling = m_sampler->Start(feedback, command);
    return m_bSampling;
}

bool TuningController::StopSampling()
{
    m_sampler->Stop();
    // Returns whether sampling had been on and clears it, so a second call returns false.
    return std::exchange(m_bSampling, false);
}

void TuningController::StopOnExit()
{
    // The thread posts to the page and holds the link: it ends first.
    m_sampler->Stop();
    m_bSampling = false;
    // Here the stop goes through DriveExchange, and the flag clears whatever the drive answers.
    if (m_bWaveRunning) {
        for (const QString& command : WaveStopCommands(m_nSavedMode))
            DriveExchange(m_transact, command);
        m_bWaveRunning = false;
    }
}
