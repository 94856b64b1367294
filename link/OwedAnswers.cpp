#include "link/OwedAnswers.h"

#include "link/CommandTables.h"
#include "link/DriveExchange.h"
#include "link/LinkInternal.h"
#include "link/LinkLayer.h"
#include "link/LinkTransaction.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

using link_detail::Clock;
using std::chrono::milliseconds;

namespace {

// A written request whose answer has not been counted yet.
struct Owed {
    uint64_t place;
    QByteArray command;
    Clock::time_point written;
    uint64_t countedAtWrite; // answers counted when it was written
    bool collected;          // someone waits for its answer
    bool probe;              // the type-name question that finds the count again
};

// All under g_csSerialRing.
std::deque<Owed> g_owed;                       // oldest first
std::map<uint64_t, std::pair<SerialAnswer, QByteArray>> g_arrived; // answers kept for their waiters
uint64_t g_nextPlace = 1;
Clock::time_point g_lineOpened = Clock::now(); // silence is counted from here at the most
uint64_t g_counted = 0;
// The type-name question and the answer this drive gave it, once seen.
QByteArray g_probeCommand;
QByteArray g_probeAnswer;

// The questions whose answer names the drive and stays the same.
bool IsProbeCandidate(const QByteArray& command)
{
    return command.startsWith("GDTN") || command.startsWith("GVER") || command.startsWith("GDTY");
}

// The command's mnemonic, upper-cased, when it is one of the drive's commands.
std::optional<QString> KnownMnemonic(const QByteArray& command)
{
    QString mnemonic = QString::fromLatin1(command);
    CommandId id = -1;
    return ParseCommandId(mnemonic, id, false) ? std::optional(mnemonic) : std::nullopt;
}

// Whether a request may answer with text that is no number, "OK" or a refusal.
bool MayAnswerText(const QByteArray& command)
{
    return IsProbeCandidate(command.toUpper()) || !KnownMnemonic(command);
}

// A query (a G command) answers with its value or a refusal, never with "OK".
bool NeverAcknowledges(const QByteArray& command)
{
    const std::optional<QString> mnemonic = KnownMnemonic(command);
    return mnemonic && mnemonic->startsWith(u'G');
}

bool IsAcknowledgement(const QByteArray& answer)
{
    return ReplyTextWithoutLineEnd(answer).trimmed() == "OK";
}

// An answer that no number, acknowledgement or refusal can be mistaken for.
bool IsDistinctive(const QByteArray& answer)
{
    const QByteArray text = ReplyTextWithoutLineEnd(answer).trimmed();
    return !text.isEmpty() && !ParseReplyNumber(text) && !IsAcknowledgement(answer) && !text.contains("ERR");
}

// The oldest request owed gets its answer (Missing: it never comes), kept for its waiter;
// returns it.
Owed ResolveOldest(SerialAnswer answer, const QByteArray& text = {})
{
    const Owed owed = g_owed.front();
    g_owed.pop_front();
    ++g_counted;
    if (owed.collected)
        g_arrived[owed.place] = { answer, text };
    return owed;
}

// Requests unanswered past the stall bound are lost. Before a write, so is everything owed
// once the line has been silent that long since the oldest of it went out: the drive was off
// or reset, not stalled, and the request about to go out is the first it will answer. (A
// quiet spell before that request proves nothing: a drive may stall on it after one.)
void ExpireLocked(bool beforeWrite = false)
{
    const auto now = Clock::now();
    const auto bound = milliseconds(kStallBoundMs);
    const bool silent = beforeWrite && !g_owed.empty()
        && now - std::max({ link_detail::LastSerialBytesLocked(), g_lineOpened, g_owed.front().written }) > bound;
    while (!g_owed.empty() && (silent || now - g_owed.front().written > bound))
        ResolveOldest(SerialAnswer::Missing);
}

bool ProbeInFlight()
{
    return std::any_of(g_owed.begin(), g_owed.end(), [](const Owed& o) { return o.probe; });
}

// The type-name question may go out now: it is known, none is in flight, and no request
// in flight could give its answer.
bool ProbeSafe()
{
    return !g_probeAnswer.isEmpty() && !ProbeInFlight()
        && std::none_of(g_owed.begin(), g_owed.end(), [](const Owed& o) { return MayAnswerText(o.command); });
}

uint64_t PushOwed(const QByteArray& command, bool collected, bool probe)
{
    const uint64_t place = g_nextPlace++;
    g_owed.push_back({ place, command, Clock::now(), g_counted, collected, probe });
    return place;
}

Owed* FindOwed(uint64_t place)
{
    const auto it = std::find_if(g_owed.begin(), g_owed.end(), [place](const Owed& o) { return o.place == place; });
    return it == g_owed.end() ? nullptr : &*it;
}

// An answer nobody waits for any more, while every request owed after it is the same
// command, none waited for but the last, written at most kStandInSpanMs after it: the answer
// is one of theirs, the same quantity of the same drive a little older, and the last one's
// waiter takes it. The waiter's request stays owed, so that its own answer, should it still
// come, is dropped and not counted for the next request.
constexpr int kStandInSpanMs = 2 * kSerialReplyWaitMs;

void StandInForRepeat(const Owed& answered, SerialAnswer kind, const QByteArray& text)
{
    if (kind != SerialAnswer::Answered || answered.collected || answered.probe || g_owed.empty())
        return;
    Owed& waiting = g_owed.back();
    const auto sameCommand = [&answered](const Owed& o) { return !o.probe && o.command == answered.command; };
    if (!waiting.collected || !sameCommand(waiting) || waiting.written - answered.written > milliseconds(kStandInSpanMs)
        || !std::all_of(g_owed.begin(), g_owed.end() - 1, [&](const Owed& o) { return !o.collected && sameCommand(o); }))
        return;
    g_arrived[waiting.place] = { SerialAnswer::Answered, text };
    waiting.collected = false;
}

// A request whose bytes did not go out owes nothing.
void EraseOwed(uint64_t place)
{
    std::erase_if(g_owed, [place](const Owed& o) { return o.place == place; });
}
} // namespace

namespace link_detail {
std::condition_variable g_serialAnswerCond;

int SerialAnswersOwedLocked()
{
    return static_cast<int>(g_owed.size());
}

void CountSerialAnswerLocked(SerialAnswer kind, const QByteArray& text)
{
    ExpireLocked();
    if (kind == SerialAnswer::Answered && !g_probeAnswer.isEmpty() && text == g_probeAnswer && ProbeInFlight()) {
        // The answer to the type-name question: whatever was owed before it never comes.
        while (!g_owed.front().probe)
            ResolveOldest(SerialAnswer::Missing);
        ResolveOldest(SerialAnswer::Answered, text);
    } else if (!g_owed.empty()) {
        // An acknowledgement while queries are the oldest owed is a later command's: the
        // queries' answers were lost (a Stop after a lost poll answer is confirmed).
        if (kind == SerialAnswer::Answered && IsAcknowledgement(text)) {
            while (NeverAcknowledges(g_owed.front().command)
                && std::any_of(g_owed.begin() + 1, g_owed.end(), [](const Owed& o) { return !NeverAcknowledges(o.command); }))
                ResolveOldest(SerialAnswer::Missing);
        }
        const Owed owed = ResolveOldest(kind, text);
        StandInForRepeat(owed, kind, text);
        if (kind == SerialAnswer::Answered && owed.collected && IsProbeCandidate(owed.command) && IsDistinctive(text)) {
            g_probeCommand = owed.command;
            g_probeAnswer = text;
        }
    } // else an answer nobody asked for (or one given up for lost): dropped
    g_serialAnswerCond.notify_all();
}
} // namespace link_detail

bool SerialLineSettled()
{
    std::lock_guard lock(g_csSerialRing);
    link_detail::CheckSerialGarbleLocked();
    ExpireLocked(true);
    return g_owed.empty();
}

uint64_t SerialRequestGoingOut(const QByteArray& command, bool collected)
{
    std::lock_guard lock(g_csSerialRing);
    return PushOwed(command, collected, false);
}

void SerialRequestNotWritten(uint64_t place)
{
    std::lock_guard lock(g_csSerialRing);
    EraseOwed(place);
    g_arrived.erase(place);
}

SerialAnswer AwaitSerialAnswer(uint64_t place, Clock::time_point until, Clock::time_point yieldAt, QByteArray* text,
    SerialProbeWriter probe)
{
    std::unique_lock lock(g_csSerialRing);
    for (;;) {
        link_detail::CheckSerialGarbleLocked();
        if (const auto it = g_arrived.find(place); it != g_arrived.end()) {
            const auto [answer, got] = it->second;
            g_arrived.erase(it);
            if (text)
                *text = got;
            return answer;
        }
        Owed* owed = FindOwed(place);
        if (!owed)
            return SerialAnswer::Missing; // the line was opened anew
        const auto now = Clock::now();
        // Answers came since this request, but not its own, past a normal exchange's time:
        // either they were owed before it, or one before it was lost and its own came for
        // that one. The type-name question tells which, without guessing.
        if (probe && now >= yieldAt && g_counted > owed->countedAtWrite && ProbeSafe() && g_nUserWaiting == 0) {
            const QByteArray command = g_probeCommand;
            const uint64_t probePlace = PushOwed(command, false, true);
            lock.unlock();
            const bool written = probe(command);
            lock.lock();
            if (!written)
                EraseOwed(probePlace);
            continue;
        }
        if (now >= until || (now >= yieldAt && g_nUserWaiting > 0)) {
            owed->collected = false; // dropped when it comes
            return SerialAnswer::Missing;
        }
        auto wake = now >= yieldAt ? until : std::min(until, yieldAt);
        if (const int garble = link_detail::SerialGarbleDueMsLocked(); garble >= 0)
            wake = std::min(wake, now + milliseconds(garble));
        link_detail::g_serialAnswerCond.wait_until(lock, wake);
    }
}

void LinkForgetOwedAnswers()
{
    std::lock_guard lock(g_csSerialRing);
    g_owed.clear();
    g_arrived.clear();
    g_lineOpened = Clock::now();
    g_probeCommand.clear();
    g_probeAnswer.clear();
    link_detail::g_serialAnswerCond.notify_all();
}

bool CommandWentOut(CommResult result)
{
    switch (result) {
    case COMM_OK:
    case COMM_ERR_WRONG_COMMAND:
    case COMM_ERR_WRONG_NODE:
    case COMM_CAN_RECEIVE_TOO_LONG:
    case COMM_CAN_RECEIVE_FAILED:
    case COMM_RS232_TIMEOUT:
    case COMM_CAN_TIMEOUT:
        return true;
    default:
        return false;
    }
}
