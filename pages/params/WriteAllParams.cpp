/*
 * Turns the page's model into the write-all commands, each a mnemonic, a decimal value and a CR,
 * in WriteOrder. CheckSetupValues vets the model before that. RunWriteAll first sends every
 * command, pacing them through a wait callback. It then collects all owed answers against one
 * deadline, judges each with JudgeTrip and counts only commands that no later copy got through.
 * Baud, float and port-word conversions turn model fields into the integers the commands carry.
 * WriteFailureMessage sums the outcome up.
 */
#include "pages/params/WriteAllParams.h"

#include "link/DriveExchange.h"
#include "link/LinkAnswer.h"
#include "link/OwedAnswers.h"
#include "link/LinkLayer.h"
#include "link/LogRing.h"
#include "pages/params/BasicParamControls.h"
#include "pages/params/BasicParamFields.h"
#include "pages/params/BasicParamIds.h"
#include "pages/params/BasicParamRules.h"
#include "pages/params/PortWord.h"
#include "platform/MessageBox.h"
#include "shell/DriveCommands.h"
#include "shell/StripDecoders.h"

#include <algorithm>
#include <cmath>
#include <climits>

const QString kChangeBaudMessage = QStringLiteral("Plase update baud in \"Communication\" manually，then reopen.");

namespace {

using M = BasicParamModel;

// A CAN baud combo item indexes this table, and any item outside it gives kCanBaudDefault.
constexpr int kCanBaudRates[] = { 20000, 50000, 100000, 125000, 250000, 500000, 1000000 };
constexpr int kCanBaudDefault = 500000;
constexpr int kSerialBaudRates[] = { 9600, 19200, 38400, 57600, 115200 };
constexpr int kSerialBaudDefault = 9600;

int ItemOrZero(int item, size_t count)
{
    return item >= 0 && static_cast<size_t>(item) < count ? item : 0;
}

int FieldValue(const M& model, int id)
{
    // The id must name a parameter field, because the result of the lookup is dereferenced
    // unchecked.
    const ParamField& field = *FindParamField(id);
    switch (field.kind) {
    case FieldKind::Uint:
        // The drive takes the same 32 bits, whichever way they are written.
        return static_cast<int>(ModelField<uint32_t>(model, field));
    case FieldKind::Float:
        return FloatToInt(ModelField<float>(model, field));
    case FieldKind::Radio:
        // A radio or combo item outside its group or list is written as 0.
        return ItemOrZero(ModelField<int>(model, field), RadioGroupButtons(id).size());
    case FieldKind::Combo:
        return ItemOrZero(ModelField<int>(model, field), FindControlSpec(id)->items.size());
    case FieldKind::Int:
    case FieldKind::Check:
    case FieldKind::State:
        break;
    }
    return ModelField<int>(model, field);
}

uint16_t FunctionPortWord(const M& model, const FunctionPort& port)
{
    PortWord word;
    word.output = port.output;
    word.pullOrType = FieldValue(model, port.pullId);
    // A levelId of 0 marks a port with no level, and its level bits stay 0.
    word.level = port.levelId ? FieldValue(model, port.levelId) : 0;
    word.function = port.function;
    return word.Encode();
}

uint16_t CommonPortWord(const M& model, int port)
{
    PortWord word;
    word.output = model.ioOutput[port] != 0;
    // An output port takes its type and output function; an input port takes its pull and input
    // function.
    word.pullOrType = word.output ? model.m_cbIoOutType[port] : model.m_cbIoPull[port];
    word.level = model.m_cbIoLevel[port];
    word.function = CommonPortFunction(port, word.output,
        word.output ? model.m_cbIoOutFunc[port] : model.m_cbIoInFunc[port]);
    return word.Encode();
}

int StepValue(const M& model, const WriteStep& step)
{
    const ParamRef ref = step.ref;
    switch (step.value) {
    case WriteValue::Field:
        return FieldValue(model, ref.index);
    case WriteValue::Flag:
        // Flag turns any non-zero value into 1, and Inverted writes 1 for a field that is 0.
        return FieldValue(model, ref.index) != 0 ? 1 : 0;
    case WriteValue::Inverted:
        return FieldValue(model, ref.index) == 0 ? 1 : 0;
    case WriteValue::RunMode:
        return ModeCommandValue(model.m_nRunMode, model.m_cbCommand);
    case WriteValue::Baud: {
        const int item = ModelField<int>(model, *FindParamField(ref.index));
        // The CAN baud field uses the CAN table, and every other baud field uses the serial table.
        return ref.index == IDC_CAN_BAUD ? CanBaudRate(item) : SerialBaudRate(item);
    }
    case WriteValue::Text:
        return TextToInt(model.phaseTexts[ref.index].toLatin1());
    case WriteValue::Port:
        return ref.kind == ParamRef::Kind::CommonPort ? CommonPortWord(model, ref.index)
                                                      : FunctionPortWord(model, FunctionPorts()[ref.index]);
    }
    return 0;
}

} // namespace

std::optional<SetupProblem> CheckSetupValues(const BasicParamModel& model)
{
    // The checks run in this order and the first one that fails is reported. For example, 1000
    // counts pass and 1001 fail. The address must lie in 2 to 127, both ends included.
    if (model.m_nEncoderCounts % 4 != 0)
        return SetupProblem { QStringLiteral("Encoder counts = PPR * 4"), MB_ICONERROR };
    if (model.m_fDriveAddress > 127.0f || model.m_fDriveAddress < 2.0f)
        return SetupProblem { QStringLiteral("Device address must be from 2 to 127"), MB_ICONWARNING };
    if (model.m_nPosLimitHigh < model.m_nPosLimitLow)
        return SetupProblem { QStringLiteral("The position limit must be from the smaller value to the larger one"),
            MB_ICONERROR };
    if (model.m_fMaxContCurrent > model.m_fMaxPeakCurrent)
        return SetupProblem { QStringLiteral("Max.Ipeak should bigger than Max.Icontinous"), MB_ICONERROR };
    return std::nullopt;
}

std::vector<WriteCommand> WriteAllCommands(const BasicParamModel& model)
{
    std::vector<WriteCommand> commands;
    for (const WriteStep& step : WriteOrder()) {
        // Baud commands go out only while "Change" is checked.
        if (step.value == WriteValue::Baud && !model.m_bChangeBaud)
            continue;
        // For example, the run-mode step for position mode with item 5 gives "SMOD262\r".
        commands.push_back({ WriteOf(step.ref) + QString::number(StepValue(model, step)) + u'\r', step.logged });
    }
    return commands;
}

int CanBaudRate(int item)
{
    return item >= 0 && item < static_cast<int>(std::size(kCanBaudRates)) ? kCanBaudRates[item] : kCanBaudDefault;
}

int SerialBaudRate(int item)
{
    return item >= 0 && item < static_cast<int>(std::size(kSerialBaudRates)) ? kSerialBaudRates[item]
                                                                              : kSerialBaudDefault;
}

int FloatToInt(float value)
{
    // NaN gives 0, 3e9 gives INT_MAX and -2.7 truncates to -2. 2147483648.0f is 2^31, the first
    // float out of int's range, so the cast below only sees values that fit.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

CommandLine LinkCommandLine()
{
    return { LinkSendCommand, LinkCollectAnswer };
}

TripVerdict JudgeTrip(const SentCommand& sent)
{
    // A send failure is judged first, then a failed answer, then an ERR in the reply text.
    if (sent.sent != COMM_OK)
        return { TripProblem::NotSent, CommResultText(sent.sent) };
    if (sent.answer != COMM_OK)
        return { TripProblem::NotConfirmed, CommResultText(sent.answer) };
    if (sent.text.contains("ERR"))
        return { TripProblem::Refused, DecodeLogText(ReplyTextWithoutLineEnd(sent.text)) };
    return {};
}

namespace {
// The log's words for a command the drive did not take.
QString ProblemLine(const QString& command, const TripVerdict& verdict)
{
    switch (verdict.problem) {
    case TripProblem::Refused:
        return QStringLiteral("%1: %2").arg(command, verdict.why);
    case TripProblem::NotConfirmed:
        return QStringLiteral("%1: sent, not confirmed (%2)").arg(command, verdict.why);
    case TripProblem::NotSent:
        return QStringLiteral("%1: not sent (%2)").arg(command, verdict.why);
    case TripProblem::None:
        break;
    }
    return {};
}
} // namespace

WriteAllOutcome RunWriteAll(
    const std::vector<WriteCommand>& commands, const CommandLine& line, const std::function<bool(int ms)>& wait)
{
    WriteAllOutcome outcome;
    std::vector<SentCommand> sent;
    auto lastSent = std::chrono::steady_clock::now();
    for (const WriteCommand& command : commands) {
        sent.push_back(line.send(command.text));
        // Stamped after each send, so the reply deadline counts from the last command that went
        // out.
        lastSent = std::chrono::steady_clock::now();
        ++outcome.sent;
        if (command.logged)
            PostLogString(command.text.chopped(1), kLogCommandLine, true);
        LogCommResult(sent.back().sent, false);
        // Waits only the part of kWriteGapMs that the send has not already spent listening, and
        // waits 0 once heardMs reaches the gap. A false return means stop, and that counts as
        // stopped only while commands remain.
        if (!wait(std::max(0, kWriteGapMs - sent.back().heardMs))) {
            outcome.stopped = &command != &commands.back();
            break;
        }
    }
    // The answers have been counted as they came; those still owed get the reply wait.
    const auto until = outcome.stopped ? std::chrono::steady_clock::now()
                                       : lastSent + std::chrono::milliseconds(kSerialReplyWaitMs);
    std::vector<std::pair<QString, TripVerdict>> notTaken; // command, why
    for (size_t i = 0; i < sent.size(); ++i) {
        // `sent` has one entry per command that went out, in order, so index i lines up with
        // commands[i].
        line.collect(sent[i], until);
        const QString text = commands[i].text.chopped(1);
        const TripVerdict verdict = JudgeTrip(sent[i]);
        if (verdict.problem != TripProblem::None) {
            if (commands[i].logged)
                PostLogString(ProblemLine(text, verdict), kLogReplyLine, true);
            notTaken.emplace_back(text, verdict);
        } else {
            // A command sent again is sent for this: the low position limit, refused while
            // the drive's high limit is still below it, is taken once the high one came.
            std::erase_if(notTaken, [&text](const auto& failed) { return failed.first == text; });
        }
    }
    for (const auto& [text, verdict] : notTaken) {
        // Each bool adds 0 or 1, so every command left is counted under exactly one problem.
        outcome.refused += verdict.problem == TripProblem::Refused;
        outcome.notConfirmed += verdict.problem == TripProblem::NotConfirmed;
        outcome.notSent += verdict.problem == TripProblem::NotSent;
    }
    if (!notTaken.empty()) {
        // The first failure named is the earliest one sent among those still not taken.
        outcome.firstFailed = notTaken.front().first;
        outcome.firstReason = notTaken.front().second.why;
    }
    return outcome;
}

QString WriteFailureMessage(const WriteAllOutcome& outcome)
{
    if (outcome.Failed() == 0)
        return {};
    QStringList parts;
    if (outcome.refused)
        parts << QStringLiteral("the drive refused %1").arg(outcome.refused);
    if (outcome.notConfirmed)
        parts << QStringLiteral("%1 went out but the drive did not confirm them").arg(outcome.notConfirmed);
    if (outcome.notSent)
        parts << QStringLiteral("%1 could not be sent").arg(outcome.notSent);
    // For example: "Of 80 commands, the drive refused 2, 1 could not be sent. The first: ...".
    return QStringLiteral("Of %1 commands, %2. The first: \"%3\" (%4).")
        .arg(outcome.sent)
        .arg(parts.join(QStringLiteral(", ")), outcome.firstFailed, outcome.firstReason);
}
