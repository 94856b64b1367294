#pragma once

#include "link/CommResult.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

// A command sent without waiting for its answer, whose answer is heard all the same (the
// write of all settings, which keeps its own pace between commands).
struct SentCommand {
    CommResult sent = COMM_OK;   // the send's result, as LinkTransactLocked with reply length 0
    CommResult answer = COMM_OK; // COMM_OK: the answer came; else the channel's time-out code
                                 // (also when nothing was sent)
    QByteArray text;             // serial: the answer after '#' up to and including its CR
    int heardMs = 0;             // CAN: the time spent hearing the answer right after the send
    uint64_t place = 0;          // serial: its place in the answer order, until collected
};

// Sends the command exactly as LinkTransactLocked does with reply length 0, and keeps its
// answer. Serial: the answer is counted in order as it comes, during later commands too,
// and collected with LinkCollectAnswer. CAN: the frame that answers this command (on the
// card also from this node) is heard right away, under the lock, for up to the road's reply
// wait; past a normal exchange a request of the user interface ends the hearing.
SentCommand LinkSendCommand(QString command);
// Serial: gives the answer until `until` to come (a time that has passed takes only what
// has come). Anything else: nothing to do.
void LinkCollectAnswer(SentCommand& sent, std::chrono::steady_clock::time_point until);
