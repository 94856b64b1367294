// What the program's side does when the drive misbehaves on the line: the pseudo-terminal
// hung up (the drive killed), the virtual CAN bus gone (its host killed), and a drive
// that answers late, loses or garbles an answer, or stalls. Figures, not pass/fail:
//   - CPU of the program's threads after the line went away, how soon the loss was
//     reported and what a transaction gets afterwards;
//   - values taken for another query (goal 0): every answer the program took for a query
//     is held against what the simulated drive holds for that query (every queried setting
//     its own value), for one lost, one garbled and one 700 ms late answer while queries
//     follow each other; for the connect sequence, poll cycles and queries against a drive late by
//     450, 550, 650 and 1100 ms, and a silent one (-1); and for a read of all parameters
//     (serial) during which the drive stalls for 1.5, 3 or 6 s and then answers every
//     command it got meanwhile, or from which on it answers 1.1 s late. Each case goes on
//     until the held answers have landed, then a last query must get its own answer;
//   - the time from the write of a request whose answer is lost (garbled, late) until a
//     later query gets its own answer again (goal: at most 1 s after a lost one).
//
// VELQUARIN_LOST_SECONDS sets the time measured after a loss (default 10).
#include "bench/BenchDrive.h"
#include "link/LinkLayer.h"
#include "link/LinkTransaction.h"
#include "link/OwedAnswers.h"
#include "pages/params/ReadAllParams.h"
#include "platform/Profile.h"
#include "platform/WindowMessage.h"
#include "shell/DriveCommands.h"
#include "shell/DriveReplyDecoder.h"
#include "shell/Globals.h"
#include "shell/StatusPollThread.h"
#include "tools/drivesim/DriveSimulator.h"
#include "tools/drivesim/LoopbackPort.h"
#include "tools/drivesim/SerialCommandParser.h"
#include "tools/drivesim/SimDriveStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCom = 1;
constexpr int kBaud = 115200;
constexpr int kPollCycles = 3;
// A query's reply record, as the pages use it.
constexpr int kQueryReplyBytes = 64;
// After a fault's last held answer is due, the time it is given to land.
constexpr int kLandMarginMs = 1000;
// How long queries go on after a fault before the case gives up on getting an own answer:
// past the bound after which the link forgets owed answers.
constexpr int kOwnAnswerLimitMs = 2 * kStallBoundMs + 2000;
// How long queries go on against a drive that answers every one late.
constexpr int kLateQueriesMs = 3000;
// Goal: after one lost answer, queries get their own answers again within this.
constexpr int kRecoveryGoalMs = 1000;
// Lost, garbled or late answers per case of one fault.
constexpr int kOneFaultEpisodes = 5;

using Clock = std::chrono::steady_clock;

qint64 MsSince(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

int LostSeconds()
{
    return EnvCount("VELQUARIN_LOST_SECONDS", 10);
}

// What reached the strip, last value per command id.
class StripRecorder : public QObject {
public:
    std::map<int, QString> values;
    bool event(QEvent* e) override
    {
        if (WindowMessage::MessageOf(e) != WM_DRIVE_REPLY)
            return QObject::event(e);
        const auto* message = static_cast<WindowMessage*>(e);
        const int id = LOWORD(message->LParam());
        values[id] = HIWORD(message->LParam()) == DriveReply::NUMERIC ? QString::number(message->WParam())
                                                                      : QString::fromLatin1(message->Data());
        return true;
    }
};

std::unique_ptr<DriveSimulator> StartDrive(bool can)
{
    DriveSimulatorConfig config = bench::DriveConfig(kBaud, 0);
    if (!can)
        config.canUrl.clear();
    auto sim = std::make_unique<DriveSimulator>(config);
    if (!sim->Start())
        return nullptr;
    auto status = SimDriveStatus::Attach(*sim->Drive(1));
    status->SetAlarm(2, true);
    sim->Drive(1)->SetParameter("GMOD", 3);
    sim->Drive(1)->SetParameter("GT", 41);
    PointLinkAtDrive(kCom, sim->PtyPath(), config.canUrl);
    return sim;
}

// The drive goes away while the program polls it.
void BM_LineLost(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const bool can = type != COMM_RS232;
    const int seconds = LostSeconds();
    for (auto _ : state) {
        auto sim = StartDrive(can);
        LinkInit();
        std::atomic<int64_t> lostAfterMs { -1 };
        QElapsedTimer sinceKill;
        LinkSetChannelLostHandler([&](int, const QString&) { lostAfterMs = sinceKill.elapsed(); });
        if (!sim || !OpenBenchChannel(type, kCom, kBaud)) {
            SkipAndClose(state, "the channel does not open");
            return;
        }
        StripRecorder strip;
        DriveCommands commands(LinkTransactLocked);
        commands.SetStripReceiver(&strip);
        commands.OnConnectDrive();
        StatusPollThread poll([&commands](PauseGate& gate, std::mutex& csPoll) { commands.PollCycle(gate, csPoll); },
            1000);
        poll.Start();
        RunEvents(1500);

        sinceKill.start();
        sim->Stop();
        const double cpuStart = CpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        RunEvents(seconds * 1000);
        const double cpu = CpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

        QElapsedTimer exchange;
        exchange.start();
        uint8_t reply[64] = {};
        int length = sizeof reply;
        const int result = LinkTransactLocked(QStringLiteral("GMOD\r"), reply, &length);
        const qint64 exchangeMs = exchange.elapsed();

        poll.Stop();
        LinkSetChannelLostHandler({});
        CloseBenchLink();

        const double percent = 100.0 * cpu / wall;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = percent;
        std::printf("%s gone: %.2f %% of one core (%.2f s CPU in %.1f s); loss reported after %lld ms; "
                    "a transaction then gives %d in %lld ms\n",
            can ? "virtual CAN bus" : "serial line", percent, cpu, wall, static_cast<long long>(lostAfterMs.load()),
            result, static_cast<long long>(exchangeMs));
    }
}
BENCHMARK(BM_LineLost)->Arg(COMM_RS232)->Arg(COMM_CAN_USB2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The drive's own answer to a query, as the link hands it over: the text after '#' with
// its CR. Empty for a command that sets or does something.
QByteArray OwnAnswer(SimDrive& drive, const QString& command)
{
    const std::string line = command.trimmed().toStdString();
    const auto request = line.empty() || line[0] != 'G' ? std::nullopt : SerialCommandParser::Parse(line);
    const std::string text = request ? SerialCommandParser::Format(drive.Answer(*request)) : std::string();
    const size_t hash = text.rfind('#');
    if (hash == std::string::npos)
        return {};
    return QByteArray::fromStdString(text.substr(hash + 1, text.size() - hash - 2)); // without the LF
}

// The link's exchanges of one case, timed, every answer taken for a query held against the
// drive's own.
struct CheckedLink {
    SimDrive* drive = nullptr;
    int exchanges = 0;
    int failed = 0;
    int taken = 0; // queries that took an answer
    int wrong = 0; // of those, answers that are not the drive's own for that query
    qint64 longestMs = 0;
    qint64 totalMs = 0;
    bool lastOwn = false; // the last exchange took its own answer

    int Transact(QString command, void* reply, int* length)
    {
        const QByteArray own = OwnAnswer(*drive, command);
        const auto start = Clock::now();
        const int result = LinkTransactLocked(std::move(command), reply, length);
        const qint64 ms = MsSince(start);
        ++exchanges;
        failed += result != 0;
        longestMs = std::max(longestMs, ms);
        totalMs += ms;
        lastOwn = false;
        if (result == 0 && !own.isEmpty() && length && *length > 0) {
            ++taken;
            lastOwn = QByteArray(static_cast<const char*>(reply), *length) == own;
            wrong += !lastOwn;
        }
        return result;
    }
    DriveCommands::Transaction AsTransaction()
    {
        return [this](QString command, void* reply, int* length) { return Transact(std::move(command), reply, length); };
    }
    bool Ask(const QString& command)
    {
        uint8_t reply[kQueryReplyBytes];
        int length = sizeof reply;
        Transact(command, reply, &length);
        return lastOwn;
    }
};

// Asks the queries in turn, from `next` on, until one gets its own answer: the time from
// `from` to that exchange's end, or -1 when none did within kOwnAnswerLimitMs.
qint64 MsUntilOwnAnswer(CheckedLink& link, const std::vector<QString>& queries, size_t& next, Clock::time_point from)
{
    while (MsSince(from) < kOwnAnswerLimitMs) {
        if (link.Ask(queries[next++ % queries.size()]))
            return MsSince(from);
    }
    return -1;
}

// Asks the queries in turn, checked, until `until`.
void AskUntil(CheckedLink& link, const std::vector<QString>& queries, size_t& next, Clock::time_point until)
{
    while (Clock::now() < until)
        link.Ask(queries[next++ % queries.size()]);
}

// Values taken for another query in one case.
struct TakenFigure {
    std::string name;
    int wrong = 0;
    int taken = 0;
    int failed = 0;
    int exchanges = 0;
    bool finalOwn = false;  // the first query once the held answers had landed got its own
    qint64 ownAfterMs = -1; // else: from then until a query did (-1: none within the limit)
};
std::vector<TakenFigure> g_taken;

// The recovery times of one case of one fault.
struct RecoveryFigure {
    std::string name;
    std::vector<double> ms;
    int notRecovered = 0;
};
std::vector<RecoveryFigure> g_recovery;

void RecordCase(std::string name, const CheckedLink& link, bool finalOwn, qint64 ownAfterMs)
{
    g_taken.push_back({ std::move(name), link.wrong, link.taken, link.failed, link.exchanges, finalOwn, ownAfterMs });
}

// The last query of a case, once the held answers have landed; the queries that follow
// until one gets its own answer when it did not.
void FinishCase(std::string name, CheckedLink& link, const std::vector<QString>& queries)
{
    size_t next = 0;
    const bool own = link.Ask(queries[next++]);
    const auto from = Clock::now();
    RecordCase(std::move(name), link, own, own ? 0 : MsUntilOwnAnswer(link, queries, next, from));
}

// When the answers a fault held back have all landed, with a margin: a stalled drive answers
// its backlog at the stall's end; a late one answers the commands it got one after another,
// each the delay after the last.
Clock::time_point HeldAnswersLanded(const DriveSimulator& sim, size_t commandsBefore, Clock::time_point faultAt, const FaultPlan& plan)
{
    const auto late = static_cast<int>(sim.SerialCommands().size() - commandsBefore) * std::chrono::milliseconds(plan.delayMs);
    return faultAt + std::max(std::chrono::milliseconds(plan.stallMs), late) + std::chrono::milliseconds(kLandMarginMs);
}

// The commands that ask for each setting of the read of all parameters, each given its own
// value on the drive, so that an answer taken for another query shows.
std::vector<QString> QueriesWithOwnValues(SimDrive& drive, const std::vector<ParamQuery>& queries)
{
    std::vector<QString> commands;
    for (size_t i = 0; i < queries.size(); ++i) {
        drive.SetParameter(queries[i].mnemonic.toStdString(), static_cast<int32_t>(1000 + i));
        commands.push_back(queries[i].mnemonic + u'\r');
    }
    return commands;
}

// The type name, asked once as the connect sequence does: the link finds a lost answer
// again with it.
void AskTypeName(CheckedLink& link)
{
    link.Ask(QStringLiteral("GDTN1\r"));
}

// The connect sequence and a few poll cycles against a drive late by delayMs (silent when
// negative); then, the late answers landed, a last query.
void RunLate(DriveSimulator& sim, int delayMs)
{
    FaultPlan plan;
    plan.silent = delayMs < 0;
    plan.delayMs = std::max(delayMs, 0);
    CheckedLink link { sim.Drive(1) };
    AskTypeName(link); // the drive answered it once, before it went wrong
    const size_t commandsBefore = sim.SerialCommands().size();
    sim.SetFaults(SimChannel::Serial, plan);
    const auto faultAt = Clock::now();
    StripRecorder strip;
    DriveCommands commands(link.AsTransaction());
    commands.SetStripReceiver(&strip);
    commands.OnConnectDrive();
    PauseGate gate;
    std::mutex csPoll;
    for (int i = 0; i < kPollCycles; ++i)
        commands.PollCycle(gate, csPoll);
    QCoreApplication::processEvents();
    // Then queries one after another, as a read does.
    const std::vector<QString> queries { QStringLiteral("GT\r"), QStringLiteral("GMOD\r"), QStringLiteral("GVEN\r") };
    size_t next = 0;
    AskUntil(link, queries, next, Clock::now() + std::chrono::milliseconds(kLateQueriesMs));
    const auto landed = HeldAnswersLanded(sim, commandsBefore, faultAt, plan);
    sim.ClearFaults();
    AskUntil(link, queries, next, landed);
    FinishCase(delayMs < 0 ? "poll cycles, queries, every answer lost" : "poll cycles, queries, every answer " + std::to_string(delayMs) + " ms late",
        link, queries);
    std::printf("drive late by %d ms: %d of %d answers taken for another query, %d of %d exchanges failed, "
                "longest exchange %lld ms, all exchanges %lld ms\n",
        delayMs, link.wrong, link.taken, link.failed, link.exchanges, static_cast<long long>(link.longestMs),
        static_cast<long long>(link.totalMs));
}

// The drive on the serial line, the link opened to it; none (the benchmark skipped) when the
// channel does not open.
std::unique_ptr<DriveSimulator> StartSerialDrive(benchmark::State& state)
{
    auto sim = StartDrive(false);
    LinkInit();
    if (!sim || !OpenBenchChannel(COMM_RS232, kCom, kBaud)) {
        SkipAndClose(state, "the channel does not open");
        return nullptr;
    }
    return sim;
}

void BM_LateReplies(benchmark::State& state)
{
    const int delayMs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto sim = StartSerialDrive(state);
        if (!sim)
            return;
        RunLate(*sim, delayMs);
        CloseBenchLink();
        const TakenFigure& f = g_taken.back();
        state.SetIterationTime(1);
        SetCounters(state, { { "wrong_values", f.wrong }, { "failed", f.failed } });
    }
}
BENCHMARK(BM_LateReplies)->Arg(450)->Arg(550)->Arg(650)->Arg(1100)->Arg(-1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);


// Queries follow each other; now and then the answer to one of them is lost, garbled or
// 700 ms late. Every value taken is checked, and the time from the faulted request's write
// until a later query gets its own answer is taken.
void BM_OneFault(benchmark::State& state)
{
    const auto kind = static_cast<bench::Fault>(state.range(0));
    const FaultPlan plan = bench::PlanOf(kind, false);
    const std::string name = kind == bench::Fault::Lost ? "one answer lost"
        : kind == bench::Fault::Garbled                 ? "one answer garbled"
                                                        : "one answer 700 ms late";
    for (auto _ : state) {
        auto sim = StartSerialDrive(state);
        if (!sim)
            return;
        const std::vector<QString> queries = QueriesWithOwnValues(*sim->Drive(1), ReadAllQueries(kFirstFirmwareWithSecondTrackingError));
        CheckedLink link { sim->Drive(1) };
        AskTypeName(link);
        size_t next = 0;
        std::vector<double> recoveries;
        int notRecovered = 0;
        for (int episode = 0; episode < kOneFaultEpisodes; ++episode) {
            AskUntil(link, queries, next, Clock::now() + std::chrono::milliseconds(200));
            sim->SetFaults(SimChannel::Serial, plan);
            const auto faultAt = Clock::now();
            link.Ask(queries[next++ % queries.size()]);
            const qint64 ms = MsUntilOwnAnswer(link, queries, next, faultAt);
            if (ms < 0)
                ++notRecovered;
            else
                recoveries.push_back(static_cast<double>(ms));
            // Queries go on while a late answer lands.
            AskUntil(link, queries, next, faultAt + std::chrono::milliseconds(700 + kLandMarginMs));
        }
        sim->ClearFaults();
        FinishCase(name, link, queries);
        CloseBenchLink();
        g_recovery.push_back({ name, recoveries, notRecovered });
        state.SetIterationTime(1);
        SetCounters(state, { { "wrong_values", link.wrong }, { "recovery_max_ms", recoveries.empty() ? -1 : *std::max_element(recoveries.begin(), recoveries.end()) } });
    }
}
BENCHMARK(BM_OneFault)
    ->Arg(static_cast<int>(bench::Fault::Lost))
    ->Arg(static_cast<int>(bench::Fault::Garbled))
    ->Arg(static_cast<int>(bench::Fault::Late))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The fault begins at this query of the read.
constexpr int kFaultAtQuery = 10;

void BM_FaultyRead(benchmark::State& state)
{
    FaultPlan plan;
    plan.stallMs = static_cast<int>(state.range(0));
    plan.delayMs = static_cast<int>(state.range(1));
    for (auto _ : state) {
        auto sim = StartSerialDrive(state);
        if (!sim)
            return;
        const std::vector<ParamQuery> params = ReadAllQueries(kFirstFirmwareWithSecondTrackingError);
        const std::vector<QString> queries = QueriesWithOwnValues(*sim->Drive(1), params);
        CheckedLink link { sim->Drive(1) };
        AskTypeName(link);
        int asked = 0;
        auto faultAt = Clock::now();
        size_t commandsBefore = 0;
        const auto start = Clock::now();
        const ReadAllOutcome outcome = RunReadAll(params, true,
            [&](QString command, void* reply, int* length) {
                if (asked++ == kFaultAtQuery) {
                    commandsBefore = sim->SerialCommands().size();
                    sim->SetFaults(SimChannel::Serial, plan);
                    faultAt = Clock::now();
                }
                return link.Transact(std::move(command), reply, length);
            },
            [] { return false; }, [](CommandId, const QByteArray&) {});
        const qint64 readMs = MsSince(start);
        const auto landed = HeldAnswersLanded(*sim, commandsBefore, faultAt, plan);
        sim->ClearFaults();
        // Queries go on until the held answers have landed.
        size_t next = 0;
        AskUntil(link, queries, next, landed);
        const std::string name = plan.stallMs > 0 ? "read, stall " + QString::number(plan.stallMs / 1000.0).toStdString() + " s with backlog"
                                                  : "read, every answer " + std::to_string(plan.delayMs) + " ms late";
        FinishCase(name, link, queries);
        CloseBenchLink();
        const TakenFigure& f = g_taken.back();
        state.SetIterationTime(static_cast<double>(readMs) / 1000.0);
        SetCounters(state, { { "wrong_values", f.wrong }, { "failed", static_cast<double>(outcome.failed.size()) } });
        std::printf("read of all parameters, drive %s %.1f s: %d of %d queries failed%s, read took %.1f s; "
                    "with the queries until the held answers landed: %d of %d answers taken for another query\n",
            plan.stallMs > 0 ? "stalling for" : "late by", (plan.stallMs + plan.delayMs) / 1000.0,
            static_cast<int>(outcome.failed.size()), outcome.asked, outcome.gaveUp ? " (gave up)" : "",
            static_cast<double>(readMs) / 1000.0, f.wrong, f.taken);
    }
}
BENCHMARK(BM_FaultyRead)
    ->Args({ 1500, 0 })
    ->Args({ 3000, 0 })
    ->Args({ 6000, 0 })
    ->Args({ 0, 1100 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void PrintFigures()
{
    std::printf("\nValues taken for another query, serial %d baud; goal: 0 in every case\n", kBaud);
    std::printf("%-48s %6s %6s %7s %9s  %-26s %s\n", "case", "wrong", "taken", "failed", "exchanges",
        "last query, answers landed", "verdict");
    for (const TakenFigure& f : g_taken) {
        const std::string last = f.finalOwn ? "its own" : f.ownAfterMs < 0 ? "NOT its own, none after"
                                                                            : "NOT its own; own after " + std::to_string(f.ownAfterMs) + " ms";
        std::printf("%-48s %6d %6d %7d %9d  %-26s %s\n", f.name.c_str(), f.wrong, f.taken, f.failed, f.exchanges, last.c_str(),
            Verdict(f.wrong == 0));
    }
    std::printf("\nTime from the write of the faulted request until a later query gets its own answer, serial;\n"
                "goal: <= %d ms after one lost answer (the others for comparison)\n", kRecoveryGoalMs);
    std::printf("%-26s %8s %10s %8s %14s  %s\n", "case", "episodes", "median ms", "max ms", "not recovered", "verdict");
    for (const RecoveryFigure& f : g_recovery) {
        const double max = f.ms.empty() ? -1 : *std::max_element(f.ms.begin(), f.ms.end());
        std::printf("%-26s %8zu %10.0f %8.0f %14d  %s\n", f.name.c_str(), f.ms.size() + static_cast<size_t>(f.notRecovered),
            Median(f.ms), max, f.notRecovered, Verdict(f.notRecovered == 0 && max <= kRecoveryGoalMs));
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, {}, PrintFigures);
}
