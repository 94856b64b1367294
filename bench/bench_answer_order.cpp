// What a technician meets when the drive's answers go astray. Figures, not pass/fail:
//   - Stop: from the click to "V0" at the drive, sent as the run-monitor page sends it (a
//     64-byte reply) from another thread than a poll loop that asks "GM" back to back, after
//     one lost, one garbled and one 700 ms late GM answer, on the serial line, USB-CAN and
//     the card. The click falls at random moments in the second after the faulted exchange
//     ended; apart from those, clicks that fall inside the faulted exchange's own wait.
//     Goal: at most 50 ms. On CAN a garbled answer is a frame cut to one byte.
//   - Setup (the write of all settings, 77 commands): the commands reported "not confirmed"
//     although the drive took and acknowledged every one, at 9600, 19200 and 115200 baud
//     with the drive's answers 0, 25 and 40 ms late and with a USB adapter's 16 ms latency
//     timer (goal 0); and the counts for a drive that refuses everything (77 refused of 77)
//     and for one killed half way (not confirmed: the commands sent after the kill, give or
//     take the one in flight).
// The serial line is a pseudo-terminal: the baud rate only sets the simulated drive's wire
// time; the link is opened at the same rate.
//
// VELQUARIN_SETUPS sets the Setups per case (default 20), VELQUARIN_CLICKS the clicks after
// each fault (default 6; inside the faulted wait two thirds of that).
#include "bench/BenchDrive.h"
#include "bench/StallWatch.h"
#include "link/LinkLayer.h"
#include "link/LinkTransaction.h"
#include "link/OwedAnswers.h"
#include "pages/params/WriteAllParams.h"
#include "shell/Globals.h"
#include "tools/drivesim/CanCommandCodec.h"
#include "tools/drivesim/DriveSimulator.h"
#include "tools/drivesim/SimDriveParams.h"
#include "tools/drivesim/SimDriveStatus.h"
#include "tools/drivesim/SimMotion.h"
#include "tools/drivesim/WireTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kCom = 1;
constexpr int kStopBaud = 115200;
constexpr int kBitRateKbit = 500;
constexpr int kReplyBytes = 64;
constexpr double kStopGoalMs = 50;
// After a faulted exchange the clicks fall within this.
constexpr int kClickSpanMs = 1000;
// After an episode, the time the late answer is given to land before the next one.
constexpr int kSettleMs = 1000;
constexpr unsigned kSeed = 32;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The simulated drive on its own pseudo-terminal at `baud` (and, with can, its own virtual
// CAN bus), the link pointed at it.
std::unique_ptr<DriveSimulator> StartSim(int baud, bool can)
{
    DriveSimulatorConfig config = bench::DriveConfig(baud, kBitRateKbit);
    if (!can)
        config.canUrl.clear();
    auto sim = std::make_unique<DriveSimulator>(config);
    if (!sim->Start())
        return nullptr;
    PointLinkAtDrive(kCom, sim->PtyPath(), config.canUrl);
    InitCommandTables();
    LinkInit();
    return sim;
}

// ---- Stop after a faulted answer ----

struct Road {
    int type;
    const char* name;
    int replyWaitMs;
};
const Road kRoads[] = {
    { COMM_RS232, "serial", kSerialReplyWaitMs },
    { COMM_CAN_USB2, "USB-CAN", kUsbReplyWaitMs },
    { COMM_CAN_K8110, "card", kCardReplyWaitMs },
};

using bench::Fault;
using bench::kLateMs;
using bench::PlanOf;
const char* const kFaultNames[] = { "none (control)", "one GM answer lost", "one GM answer garbled", "one GM answer 700 ms late" };

// Asks "GM" back to back on its own thread, as a poll loop does. On request the next GM's
// answer is faulted, and when that exchange began and ended is told.
class GmPoller {
public:
    explicit GmPoller(DriveSimulator& sim)
        : m_sim(sim)
        , m_thread([this] { Run(); })
    {
    }
    ~GmPoller()
    {
        m_run = false;
        m_thread.join();
    }
    GmPoller(const GmPoller&) = delete;
    GmPoller& operator=(const GmPoller&) = delete;

    void FaultNext(SimChannel channel, const FaultPlan& plan)
    {
        std::lock_guard lock(m_mutex);
        m_channel = channel;
        m_plan = plan;
        m_began.reset();
        m_ended.reset();
    }
    Clock::time_point AwaitBegan() { return Await(m_began); }
    Clock::time_point AwaitEnded() { return Await(m_ended); }

private:
    Clock::time_point Await(const std::optional<Clock::time_point>& when)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&when] { return when.has_value(); });
        return *when;
    }
    void Tell(std::optional<Clock::time_point>& when)
    {
        std::lock_guard lock(m_mutex);
        when = Clock::now();
        m_changed.notify_all();
    }
    void Run()
    {
        while (m_run) {
            std::optional<FaultPlan> plan;
            {
                std::lock_guard lock(m_mutex);
                std::swap(plan, m_plan);
            }
            if (plan) {
                m_sim.SetFaults(m_channel, *plan);
                Tell(m_began);
            }
            uint8_t reply[kReplyBytes];
            int length = sizeof reply;
            LinkTransactLocked(QStringLiteral("GM\r"), reply, &length);
            if (plan)
                Tell(m_ended);
        }
    }

    DriveSimulator& m_sim;
    std::atomic<bool> m_run { true };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    SimChannel m_channel = SimChannel::Serial;
    std::optional<FaultPlan> m_plan;
    std::optional<Clock::time_point> m_began;
    std::optional<Clock::time_point> m_ended;
    std::thread m_thread;
};

// When "V0" reached the drive at or after `click`; none when it did not within a second.
std::optional<Clock::time_point> V0Arrival(DriveSimulator& sim, bool serial, Clock::time_point click)
{
    const auto isOurNode = [](int node) { return node == bench::kNode; };
    for (const auto giveUp = Clock::now() + std::chrono::seconds(1); Clock::now() < giveUp;
         std::this_thread::sleep_for(milliseconds(5))) {
        const auto times = serial ? sim.SerialCommandTimes() : sim.CanRequestTimes();
        const auto lines = serial ? sim.SerialCommands() : std::vector<std::string>();
        const auto frames = serial ? std::vector<SimCanFrame>() : sim.CanRequests();
        for (size_t i = 0; i < times.size() && i < std::max(lines.size(), frames.size()); ++i) {
            CanRequest request;
            const bool v0 = serial ? lines[i] == "V0"
                                   : CanCommandCodec::Decode(frames[i], isOurNode, &request) == CanCommandCodec::Result::Request
                    && request.request.mnemonic == "V";
            if (v0 && times[i] >= click)
                return times[i];
        }
    }
    return std::nullopt;
}

struct StopFigure {
    std::string road;
    std::string fault;
    std::vector<double> afterMs;  // clicks in the second after the faulted exchange
    std::vector<double> insideMs; // clicks inside its wait
    int insideTries = 0;
    double afterStallMs = 0;  // the longest CPU wait of one of our threads during the slowest click after
    double insideStallMs = 0; // ... and during the slowest click inside
    int notReached = 0;    // V0 never reached the drive
    int notConfirmed = 0;  // V0 reached it, its answer did not come
};
std::vector<StopFigure> g_stops;

int Clicks()
{
    return EnvCount("VELQUARIN_CLICKS", 6);
}

struct Click {
    Clock::time_point at;
    double delayMs = 0;
    double stallMs = 0; // the longest CPU wait of one of our threads from the click until V0 came

    // Adds the delay to a case's; its stall is the case's when it is the slowest click.
    void AddTo(std::vector<double>& delays, double& stall) const
    {
        if (delays.empty() || delayMs > *std::max_element(delays.begin(), delays.end()))
            stall = stallMs;
        delays.push_back(delayMs);
    }
};

// One click on Stop at `at`: when it fell and the delay to V0 at the drive, or none when V0
// never got there.
std::optional<Click> ClickStop(DriveSimulator& sim, bool serial, Clock::time_point at, StopFigure& figure)
{
    std::this_thread::sleep_until(at);
    StallWatch stalls;
    const auto click = Clock::now();
    uint8_t reply[kReplyBytes];
    int length = sizeof reply;
    const int result = LinkTransactLocked(QStringLiteral("V0\r"), reply, &length);
    const auto arrival = V0Arrival(sim, serial, click);
    if (!arrival) {
        ++figure.notReached;
        return std::nullopt;
    }
    figure.notConfirmed += result != 0;
    return Click { click, MsBetween(click, *arrival), stalls.LongestWaitMs() };
}

// Clicks on Stop after one faulted GM answer, each in its own episode: at a random moment
// in the second after the faulted exchange ended, or in every other episode at one in its
// wait. Each click counts where it fell.
void StopAfterFault(DriveSimulator& sim, const Road& road, Fault fault, std::mt19937& random)
{
    const bool serial = road.type == COMM_RS232;
    const SimChannel channel = serial ? SimChannel::Serial : SimChannel::Can;
    const FaultPlan plan = PlanOf(fault, !serial);
    StopFigure figure;
    figure.road = road.name;
    figure.fault = kFaultNames[static_cast<int>(fault)];
    // A garbled serial answer ends its exchange after the quiet that tells it.
    const int insideSpan = serial && fault == Fault::Garbled ? kGarbledQuietMs : road.replyWaitMs;
    const int clicks = Clicks();
    const int insideWanted = fault == Fault::None ? 0 : std::max(1, clicks * 2 / 3);
    const auto more = [&] {
        return static_cast<int>(figure.afterMs.size()) + figure.notReached < clicks
            || (static_cast<int>(figure.insideMs.size()) < insideWanted && figure.insideTries < 3 * insideWanted);
    };
    GmPoller poller(sim);
    for (int episode = 0; more(); ++episode) {
        const bool inside = episode % 2 == 1 && figure.insideTries < 3 * insideWanted;
        sim.ClearRecords();
        poller.FaultNext(channel, plan);
        const auto began = poller.AwaitBegan();
        std::optional<Click> click;
        Clock::time_point ended;
        if (inside) {
            ++figure.insideTries;
            click = ClickStop(sim, serial, began + milliseconds(std::uniform_int_distribution<int>(0, insideSpan - 1)(random)), figure);
            ended = poller.AwaitEnded();
        } else {
            ended = poller.AwaitEnded();
            click = ClickStop(sim, serial, ended + milliseconds(std::uniform_int_distribution<int>(0, kClickSpanMs - 1)(random)), figure);
        }
        if (click) {
            const bool fellInside = click->at < ended;
            click->AddTo(fellInside ? figure.insideMs : figure.afterMs, fellInside ? figure.insideStallMs : figure.afterStallMs);
        }
        std::this_thread::sleep_until(std::max(Clock::now(), ended + milliseconds(kLateMs + kSettleMs)));
    }
    g_stops.push_back(std::move(figure));
}

// Clicks on Stop at random moments while a Setup runs on another thread against a drive
// that has fallen silent, so that each of its commands waits out its answer.
void StopDuringSilentSetup(DriveSimulator& sim, const Road& road, std::mt19937& random)
{
    const bool serial = road.type == COMM_RS232;
    FaultPlan silent;
    silent.silent = true;
    StopFigure figure;
    figure.road = road.name;
    figure.fault = "Setup, drive silent";
    const std::vector<WriteCommand> commands = WriteAllCommands(BasicParamModel {});
    for (int i = 0; i < Clicks(); ++i) {
        sim.ClearRecords();
        sim.SetFaults(serial ? SimChannel::Serial : SimChannel::Can, silent);
        std::atomic<bool> running { true };
        std::thread setup([&] {
            RunWriteAll(commands, LinkCommandLine(), [&](int ms) { return std::this_thread::sleep_for(milliseconds(ms)), running.load(); });
        });
        const auto at = Clock::now() + milliseconds(std::uniform_int_distribution<int>(100, 1000)(random));
        const std::optional<Click> click = ClickStop(sim, serial, at, figure);
        running = false;
        setup.join();
        if (click)
            click->AddTo(figure.afterMs, figure.afterStallMs);
        sim.ClearFaults();
        std::this_thread::sleep_for(milliseconds(kSerialReplyWaitMs));
    }
    g_stops.push_back(std::move(figure));
}

// Makes `type` the link's channel and asks the type name once, as the connect sequence does.
// The bus relays a new device's frames once its server has registered it.
void Greet(int type)
{
    g_nComType = type;
    uint8_t reply[kReplyBytes];
    for (int i = 0; i < 50; ++i) {
        int length = sizeof reply;
        if (LinkTransactLocked(QStringLiteral("GDTN1\r"), reply, &length) == 0)
            break;
    }
}

void BM_StopAfterFault(benchmark::State& state)
{
    for (auto _ : state) {
        auto sim = StartSim(kStopBaud, true);
        if (!sim) {
            state.SkipWithError("the simulated drive does not start");
            return;
        }
        SimDrive& drive = *sim->Drive(bench::kNode);
        const auto motion = SimMotion::Attach(drive, SimDriveStatus::Attach(drive));
        std::mt19937 random(kSeed);
        for (const Road& road : kRoads) {
            if (!OpenBenchChannel(road.type, kCom, kStopBaud, kBitRateKbit)) {
                SkipAndClose(state, "a channel does not open");
                return;
            }
        }
        for (const Road& road : kRoads) {
            Greet(road.type);
            for (const Fault fault : { Fault::None, Fault::Lost, Fault::Garbled, Fault::Late })
                StopAfterFault(*sim, road, fault, random);
            StopDuringSilentSetup(*sim, road, random);
        }
        CloseBenchLink();
        g_bCanK8110Open = 0;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_StopAfterFault)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- Setup ----

struct SetupFigure {
    std::string name;
    int setups = 0;
    int commands = 0;    // per Setup
    int received = 0;    // commands that reached the drive, all Setups
    int refused = 0;     // all Setups
    int notConfirmed = 0;
    int notSent = 0;
    int dueLate = 0;     // acknowledgements the drive's schedule put after the Setup's last wait
    int worst = 0;       // the most commands one Setup reported not confirmed
    int withFailure = 0; // Setups that reported any not confirmed
    int expectLow = 0;   // the goal for not confirmed (and not sent): expectLow..expectHigh
    int expectHigh = 0;
    int expectRefused = 0;
    std::vector<double> seconds; // each Setup's time
};
std::vector<SetupFigure> g_setups;

// "#OK" and its CR LF.
constexpr size_t kAckBytes = 5;
// Between Setups, beyond the drive's backlog.
constexpr int kSetupPauseMs = 200;

// How many acknowledgements the simulated drive's own schedule puts after the end of their
// Setup's wait: the drive hears each command for its wire time, starts its answer `delayMs`
// after the command has come and the line is free of its earlier answers, and a USB
// adapter passes the answer on at its latency timer's next tick. `ends`: per Setup, the
// number of commands received by its end and when its wait ended.
int AcksDueLate(const DriveSimulator& sim, int baud, const FaultPlan& faults,
    const std::vector<std::pair<size_t, Clock::time_point>>& ends)
{
    const std::vector<std::string> lines = sim.SerialCommands();
    const std::vector<Clock::time_point> arrived = sim.SerialCommandTimes();
    Clock::time_point rxFree {};
    Clock::time_point txFree {};
    int late = 0;
    size_t setup = 0;
    for (size_t i = 0; i < lines.size() && i < arrived.size(); ++i) {
        while (setup < ends.size() && i >= ends[setup].first)
            ++setup;
        rxFree = std::max(arrived[i], rxFree) + WireTime::Serial(lines[i].size() + 1, baud);
        txFree = std::max(rxFree + milliseconds(faults.delayMs), txFree) + WireTime::Serial(kAckBytes, baud);
        late += setup < ends.size() && WireTime::AdapterTick(txFree, faults.latencyMs) > ends[setup].second;
    }
    return late;
}

// Runs Setups of a new page's settings on `road` against a drive with `faults`; with
// killAfter, the drive is killed (on CAN: falls silent) once that many commands went out
// (one Setup).
void RunSetups(benchmark::State& state, const Road& road, int baud, const FaultPlan& faults, int setups,
    int killAfter, SetupFigure figure)
{
    const bool serial = road.type == COMM_RS232;
    auto sim = StartSim(baud, !serial);
    if (!sim || !OpenBenchChannel(road.type, kCom, baud, kBitRateKbit)) {
        SkipAndClose(state, "the channel does not open");
        return;
    }
    Greet(road.type);
    const auto params = SimDriveParams::Attach(*sim->Drive(bench::kNode));
    const SimChannel channel = serial ? SimChannel::Serial : SimChannel::Can;
    sim->SetFaults(channel, faults);
    const auto received = [&] { return serial ? sim->SerialCommands().size() : sim->CanRequests().size(); };
    const size_t before = received();
    const std::vector<WriteCommand> commands = WriteAllCommands(BasicParamModel {});
    figure.setups = setups;
    figure.commands = static_cast<int>(commands.size());
    int sent = 0;
    Clock::time_point lastSent;
    const auto wait = [&](int ms) {
        lastSent = Clock::now();
        if (++sent == killAfter) {
            FaultPlan silent;
            silent.silent = true;
            serial ? sim->Stop() : sim->SetFaults(channel, silent);
        }
        std::this_thread::sleep_for(milliseconds(ms));
        return true;
    };
    // A drive slower than the pace still answers the last Setup's commands; the next one
    // starts once it is done (set apart by the time those answers take beyond the last wait).
    const auto perAnswer = serial ? WireTime::Serial(kAckBytes, baud) : Clock::duration::zero();
    const auto backlog = std::max<Clock::duration>(Clock::duration::zero(),
        static_cast<int>(commands.size()) * (perAnswer - milliseconds(kWriteGapMs)) + milliseconds(faults.delayMs)
            - milliseconds(kSerialReplyWaitMs));
    std::vector<std::pair<size_t, Clock::time_point>> ends;
    for (int i = 0; i < setups; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(backlog + milliseconds(kSetupPauseMs));
        const auto start = Clock::now();
        const WriteAllOutcome outcome = RunWriteAll(commands, LinkCommandLine(), wait);
        figure.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        ends.emplace_back(received() - before, lastSent + milliseconds(kSerialReplyWaitMs));
        figure.refused += outcome.refused;
        figure.notConfirmed += outcome.notConfirmed;
        figure.notSent += outcome.notSent;
        figure.worst = std::max(figure.worst, outcome.notConfirmed + outcome.notSent);
        figure.withFailure += outcome.notConfirmed + outcome.notSent > 0;
    }
    figure.received = static_cast<int>(received() - before);
    if (serial && killAfter == 0 && !faults.refuse)
        figure.dueLate = AcksDueLate(*sim, baud, faults, ends);
    CloseBenchLink();
    g_bCanK8110Open = 0;
    state.SetIterationTime(1);
    SetCounters(state, { { "not_confirmed", figure.notConfirmed }, { "refused", figure.refused } });
    g_setups.push_back(std::move(figure));
}
constexpr int kSetupCommands = 77;

int Setups()
{
    return EnvCount("VELQUARIN_SETUPS", 20);
}

void BM_Setup(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    FaultPlan faults;
    faults.delayMs = static_cast<int>(state.range(1));
    faults.latencyMs = static_cast<int>(state.range(2));
    SetupFigure figure;
    figure.name = std::to_string(baud) + " baud, "
        + (faults.latencyMs ? std::to_string(faults.latencyMs) + " ms adapter latency" : std::to_string(faults.delayMs) + " ms late");
    for (auto _ : state)
        RunSetups(state, kRoads[0], baud, faults, Setups(), 0, figure);
}
BENCHMARK(BM_Setup)
    ->ArgsProduct({ { 9600, 19200, 115200 }, { 0, 25, 40 }, { 0 } })
    ->Args({ 9600, 0, 16 })
    ->Args({ 19200, 0, 16 })
    ->Args({ 115200, 0, 16 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// On CAN a refusal reads as a value, so only late answers are tried.
void BM_SetupCan(benchmark::State& state)
{
    const Road& road = kRoads[state.range(0)];
    FaultPlan faults;
    faults.delayMs = static_cast<int>(state.range(1));
    SetupFigure figure;
    figure.name = std::string(road.name) + ", " + std::to_string(faults.delayMs) + " ms late";
    for (auto _ : state)
        RunSetups(state, road, kStopBaud, faults, Setups(), 0, figure);
}
BENCHMARK(BM_SetupCan)->ArgsProduct({ { 1, 2 }, { 0, 25, 40 } })->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SetupRefused(benchmark::State& state)
{
    FaultPlan faults;
    faults.refuse = true;
    SetupFigure figure;
    figure.name = "115200 baud, drive refuses all";
    figure.expectRefused = kSetupCommands;
    for (auto _ : state)
        RunSetups(state, kRoads[0], kStopBaud, faults, 1, 0, figure);
}
BENCHMARK(BM_SetupRefused)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SetupKilled(benchmark::State& state)
{
    const Road& road = kRoads[state.range(0)];
    const int killAfter = kSetupCommands / 2;
    SetupFigure figure;
    figure.name = (road.type == COMM_RS232 ? std::string("115200 baud") : std::string(road.name))
        + ", drive killed after " + std::to_string(killAfter);
    // The commands sent after the kill, and the one in flight.
    figure.expectLow = kSetupCommands - killAfter;
    figure.expectHigh = figure.expectLow + 1;
    for (auto _ : state)
        RunSetups(state, road, kStopBaud, FaultPlan {}, 1, killAfter, figure);
}
BENCHMARK(BM_SetupKilled)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- Figures ----

void PrintStops(bool inside)
{
    std::printf("%-8s %-27s %6s %10s %8s %10s %11s %14s  %s\n", "road", "fault", "clicks", "median ms", "max ms",
        "CPU wait", "not reached", "V0 unconfirmed", "verdict");
    for (const StopFigure& f : g_stops) {
        if (inside && f.insideTries == 0)
            continue;
        const std::vector<double>& ms = inside ? f.insideMs : f.afterMs;
        const double max = ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end());
        std::string verdict = Verdict(f.notReached == 0 && max <= kStopGoalMs);
        if (ms.empty())
            verdict = inside ? "not measured: no click fell inside (" + std::to_string(f.insideTries) + " tried)"
                             : "not measured: V0 never reached the drive";
        std::printf("%-8s %-27s %6zu %10.1f %8.1f %10.1f %11d %14d  %s\n", f.road.c_str(), f.fault.c_str(), ms.size(),
            Median(ms), max, inside ? f.insideStallMs : f.afterStallMs, f.notReached, f.notConfirmed, verdict.c_str());
    }
}

void PrintFigures()
{
    std::printf("\nStop: click to \"V0\" at the drive, clicks at random moments in the %d ms after the faulted GM\n"
                "exchange ended (GM polled back to back on another thread); goal: <= %.0f ms\n",
        kClickSpanMs, kStopGoalMs);
    PrintStops(false);
    std::printf("\nStop, WORST CASE: the click lands INSIDE the faulted GM exchange's own wait; goal: <= %.0f ms\n", kStopGoalMs);
    PrintStops(true);
    std::printf("CPU wait: during the slowest click, the longest time one of this program's threads waited for a\n"
                "CPU (a busy machine's share). not reached / V0 unconfirmed: all clicks of the case, both kinds.\n");

    std::printf("\nSetup (%d commands, 20 ms apart): commands reported not confirmed (or not sent) although the\n"
                "drive took every one; goal: 0. Refusing and killed drives: the exact counts.\n",
        kSetupCommands);
    std::printf("%-38s %6s %9s %7s %13s %6s %15s %8s %10s %9s  %s\n", "case", "setups", "received", "refused",
        "not confirmed", "worst", "setups failing", "not sent", "acks late", "s/Setup", "verdict");
    std::printf("received: commands that reached the drive; worst: the most one Setup reported; acks late: the\n"
                "acknowledgements the simulated drive's own schedule sends after their Setup's last 500 ms wait\n"
                "(each answer goes out its delay after its command came, in order, once the line is free;\n"
                "serial only). s/Setup: the median time of one Setup. Setups follow each other once the drive\n"
                "has answered the last one's commands.\n");
    for (const SetupFigure& f : g_setups) {
        const int missing = f.notConfirmed + f.notSent;
        const bool met = f.expectHigh > 0 ? missing >= f.expectLow && missing <= f.expectHigh && f.refused == 0
                                          : missing == 0 && f.refused == f.expectRefused * f.setups;
        std::printf("%-38s %6d %9d %7d %13d %6d %15d %8d %10d %9.2f  %s", f.name.c_str(), f.setups, f.received,
            f.refused, f.notConfirmed, f.worst, f.withFailure, f.notSent, f.dueLate, Median(f.seconds), Verdict(met));
        if (!met && f.dueLate > 0)
            std::printf(" (%d of them due after the wait)", std::min(f.dueLate, missing));
        if (f.expectHigh > 0)
            std::printf(" (goal: %d..%d not confirmed or not sent)", f.expectLow, f.expectHigh);
        else if (f.expectRefused > 0)
            std::printf(" (goal: %d refused)", f.expectRefused * f.setups);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, {}, PrintFigures);
}
