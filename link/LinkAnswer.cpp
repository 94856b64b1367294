#include "link/LinkAnswer.h"

#include "link/LinkInternal.h"
#include "link/LinkLayer.h"
#include "link/LinkTransaction.h"
#include "link/OwedAnswers.h"
#include "platform/AnsiCodePage.h"

#include <mutex>

namespace {
using link_detail::Clock;

// A CAN answer names its node and command: frames that answer something else are passed over.
// It is heard for the road's reply wait, as a request's answer is.
CommResult HearCanAnswer(int type, CommandId id, int node)
{
    CanFrame got;
    int gotLength = sizeof got;
    if (type == COMM_CAN_K8110)
        return link_detail::AwaitCardAnswer(node, id, kCardReplyWaitMs, &got, &gotLength);
    return link_detail::AwaitUsbReply(node, id, kUsbReplyWaitMs, got) ? COMM_OK : COMM_CAN_TIMEOUT;
}
} // namespace

SentCommand LinkSendCommand(QString command)
{
    const auto lock = LinkLockAsWaiter();
    const int type = g_nComType;
    SentCommand sent;
    if (type == COMM_RS232) {
        sent.answer = COMM_RS232_TIMEOUT;
        sent.sent = g_bRs232Open ? link_detail::SerialWriteRequest(WideToAnsi(command), true, &sent.place)
                                 : COMM_ERR_RS232_NOT_OPEN;
        return sent;
    }
    const int node = g_nCurNode;
    CommandId id = -1;
    QString mnemonic = command; // parsing upper-cases its text; the line gets the command as given
    ParseCommandId(mnemonic, id, false);
    int noReply = 0;
    sent.sent = LinkTransact(std::move(command), nullptr, &noReply);
    sent.answer = IsCanType(type) ? COMM_CAN_TIMEOUT : COMM_RS232_TIMEOUT;
    if (sent.sent != COMM_OK || !IsCanType(type))
        return sent;
    const auto start = Clock::now();
    sent.answer = HearCanAnswer(type, id, node);
    sent.heardMs = link_detail::ElapsedMs(start);
    return sent;
}

void LinkCollectAnswer(SentCommand& sent, Clock::time_point until)
{
    if (sent.place == 0)
        return;
    // The yield time lies past `until`: nobody waits for the lock here.
    const SerialAnswer answer = AwaitSerialAnswer(sent.place, until, until, &sent.text, nullptr);
    sent.answer = answer == SerialAnswer::Answered ? COMM_OK : COMM_RS232_TIMEOUT;
    sent.place = 0;
}
