#pragma once

#include "link/CommResult.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>

// How long the link waits for what, in one place.
constexpr int kSerialReplyWaitMs = 500; // a serial answer, from the write of its request
constexpr int kUsbReplyWaitMs = 80;     // a USB-CAN answer frame
constexpr int kCardReplyWaitMs = 50;    // a CAN card answer frame
constexpr int kStallBoundMs = 10000;    // a stalled drive holds its answers at most this long
constexpr int kGarbledQuietMs = 50;     // bytes that make no reply, then a quiet line: one garbled answer
// Past a normal exchange's time, a waiting request lets a request of the user interface that
// waits for the line go first (a Stop must not wait out a lost answer): the margin over the
// wire time of a request and a typical answer at the line's rate.
constexpr int kYieldMarginMs = 20;
constexpr int kCanYieldMs = 30;

// Serial answers, counted in order. A drive answers its requests in order, each once, and
// its answers carry no tag: the answer that arrives is the one to the oldest request still
// owed one. Every written request takes its place in that order; an answer nobody waits for
// any more (its wait ended, or nobody waited for it) is dropped when it comes, so a late
// answer never passes for a later request's.
//
// A garbled answer (bytes that make no reply, then kGarbledQuietMs of quiet; or bytes up to
// a line end before another reply while more than one answer is owed) counts as one
// answer. An answer that never comes leaves the count one too high. The drive's type name
// finds it again: asked once its answer was seen, the question goes out when answers come
// but not the one awaited, and its answer, which no other request in flight can give,
// shows that everything owed before it was lost. Two answers tell it at once: an
// acknowledgement ("OK") while a query is the oldest owed belongs to a later command, so the
// query's answer was lost; and the answer to a request its waiter gave up on stands for the
// same command asked again right after it (its own or the earlier one's, the same quantity).
// A request unanswered for kStallBoundMs is lost too, and so is everything owed when a
// request goes out on a line silent that long since the oldest of it was written.
//
// The written side runs under g_csLink; the counting side under g_csSerialRing (the
// receive thread and the scanner count what they find); waiting needs neither lock.

enum class SerialAnswer {
    Answered, // the text after '#' up to and including the CR
    Garbled,  // its bytes came, but made no reply
    Missing,  // it did not come within the wait (it stays owed), or the line was opened anew
};

// Under g_csLink, before a write: whether nothing is owed on the line, so that whatever the
// ring holds belongs to no request and the line may be cleared.
bool SerialLineSettled();
// Under g_csLink, right before the request's bytes go out (its answer may come before the
// write returns): its place in the answer order. With `collected`, its answer is kept for
// AwaitSerialAnswer; else it is dropped when it comes. A write that failed takes it back.
uint64_t SerialRequestGoingOut(const QByteArray& command, bool collected);
void SerialRequestNotWritten(uint64_t place);
// Waits until the answer at `place` has come, or `until` passes, or, from `yieldAt` on,
// a request of the user interface waits for the line. A Missing answer stays owed and is dropped when it
// comes. Needs no lock; a caller that holds g_csLink may be asked to write the type-name
// question meanwhile (`probe`, called under g_csLink with the command text; it returns
// whether the bytes went out).
using SerialProbeWriter = bool (*)(const QByteArray& command);
SerialAnswer AwaitSerialAnswer(uint64_t place, std::chrono::steady_clock::time_point until,
    std::chrono::steady_clock::time_point yieldAt, QByteArray* text, SerialProbeWriter probe);

// A channel was opened: nothing owed on the line before is looked for on it.
void LinkForgetOwedAnswers();

// Whether a request whose exchange ended with this result went out to the drive (then a
// missing answer means the drive did not confirm it, not that it did not take it).
bool CommandWentOut(CommResult result);
