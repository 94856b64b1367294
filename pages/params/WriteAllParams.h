#pragma once

#include "link/LinkAnswer.h"
#include "pages/params/BasicParamModel.h"
#include "shell/DriveCommands.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// Writing every setting of the parameter page to the drive: the checks a form must pass,
// the commands built from a snapshot of it, and the sequence that sends them.

// A check the form fails, with what the user is told and the message box's icon.
struct SetupProblem {
    QString message;
    unsigned icon = 0;
};
// The checks in the order the user meets them: encoder counts, drive address, position
// limits, currents. Nothing when the form may be written.
std::optional<SetupProblem> CheckSetupValues(const BasicParamModel& model);

struct WriteCommand {
    QString text;        // with its "\r"
    bool logged = true;  // a repeated command goes to the log only once
};
// The commands that write the model, in the drive's order; with "Change" checked also the
// three baud rates.
std::vector<WriteCommand> WriteAllCommands(const BasicParamModel& model);

// Told once the rates are sent: the link keeps its own until the user changes it.
extern const QString kChangeBaudMessage;

// The rate behind an item of the CAN combo (bit/s) or of a serial baud combo.
int CanBaudRate(int item);
int SerialBaudRate(int item);
// A float setting as the drive takes it: truncated toward zero, saturated at the int range,
// 0 for NaN.
int FloatToInt(float value);

// The road of the write: sends a command without waiting for its answer (CAN hears it at
// once), and gives a sent command's answer until a time to come.
struct CommandLine {
    std::function<SentCommand(const QString& command)> send;
    std::function<void(SentCommand& sent, std::chrono::steady_clock::time_point until)> collect;
};
// The link's: LinkSendCommand and LinkCollectAnswer.
CommandLine LinkCommandLine();

// What became of a command: taken, refused by the drive (its answer holds "ERR"), sent but
// not confirmed (no answer came), or not sent at all.
enum class TripProblem { None, Refused, NotConfirmed, NotSent };
struct TripVerdict {
    TripProblem problem = TripProblem::None;
    QString why; // the drive's refusal, or the result code's text
};
// On CAN any answer to the command counts as taken.
TripVerdict JudgeTrip(const SentCommand& sent);

// How a write went.
struct WriteAllOutcome {
    int sent = 0;
    int refused = 0;
    int notConfirmed = 0;
    int notSent = 0;
    QString firstFailed; // without its "\r"
    QString firstReason;
    bool stopped = false;
    int Failed() const { return refused + notConfirmed + notSent; }
};

// The gap the drive needs after each setting before it takes the next.
constexpr int kWriteGapMs = 20;

// Sends each command and logs it, then waits out the rest of the gap; after the last one,
// gives the answers up to the reply wait to come, counted in their order as they came
// (during later commands too), and logs each command the drive did not take with why.
// A command the drive takes when it comes again counts as taken. `wait` sleeps and returns
// false once the write is to stop, which ends it before the next command.
WriteAllOutcome RunWriteAll(
    const std::vector<WriteCommand>& commands, const CommandLine& line, const std::function<bool(int ms)>& wait);

// What the user is told about commands the drive did not take; empty when it took all.
QString WriteFailureMessage(const WriteAllOutcome& outcome);
