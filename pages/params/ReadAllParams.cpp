/*
 * Builds the read queries from the page's read order and asks them one by one through a
 * transaction. Each answer becomes reply text through QueryReplyText, and each value is handed to
 * a delivery callback. Failures, time-outs and stops gather in a ReadAllOutcome.
 * ReadAllFailureMessage, SettingName and NotReadQuestion turn that outcome and its failed queries
 * into the words the user sees.
 */
#include "pages/params/ReadAllParams.h"

#include "link/CanFrame.h"
#include "link/DriveExchange.h"
#include "link/LogRing.h"
#include "pages/params/BasicParamControls.h"
#include "pages/params/BasicParamFields.h"

#include <algorithm>
#include <cstring>

namespace {

// The failed queries a message names; the log has them all.
constexpr size_t kFailuresTold = 3;
// The reason given when the exchange succeeded (result 0) but no value could be decoded.
const QString kNoValue = QStringLiteral("no value in the reply");

ParamQuery Query(const QString& mnemonic)
{
    QString text = mnemonic;
    CommandId id = -1;
    // ParseCommandId gets a copy of the text, so the query keeps the mnemonic as given. The id
    // starts at -1.
    ParseCommandId(text, id, false);
    return { mnemonic, id };
}

// The reply text of a query's answer, read by the channel the read began on: the answer
// holds the transaction's record either way, as text on a serial link, as a frame on CAN.
std::optional<QByteArray> AnswerText(const QString& mnemonic, const DriveAnswer& answer, bool serial)
{
    // On a serial answer the record is the reply text; otherwise it is the raw bytes of the CAN
    // frame.
    QByteArray record = answer.Serial() ? answer.text
                                        : QByteArray(reinterpret_cast<const char*>(&answer.frame), sizeof answer.frame);
    if (!serial)
        record.resize(std::max<qsizetype>(record.size(), sizeof(CanFrame)), '\0');
    return QueryReplyText(mnemonic, record.constData(), static_cast<int>(record.size()), serial);
}

} // namespace

std::vector<ParamQuery> ReadAllQueries(int firmwareVersion)
{
    // The command tables are set up before Query parses the ids.
    InitCommandTables();
    std::vector<ParamQuery> queries;
    for (const ParamRef& ref : ReadOrder()) {
        queries.push_back(Query(QueryOf(ref)));
        // For firmware 0x300D or later, GER is asked twice in a row; at version 0 it is asked
        // once.
        if (queries.back().mnemonic == u"GER" && firmwareVersion >= kFirstFirmwareWithSecondTrackingError)
            queries.push_back(queries.back());
    }
    return queries;
}

std::optional<QByteArray> QueryReplyText(const QString& mnemonic, const void* reply, int length, bool serial)
{
    if (serial)
        return QByteArray(static_cast<const char*>(reply), std::clamp(length, 0, kParamReplyTextMax));
    CanFrame frame;
    std::memcpy(&frame, reply, sizeof frame);
    // The drive answers the home-on-power-on flag in its first value byte, however long the frame.
    if (mnemonic == u"GPOF")
        return QByteArray(frame.data[kCanValueByte] ? "1" : "0");
    const std::optional<int32_t> value = CanSignedValue(frame);
    if (!value)
        return std::nullopt;
    // The mode, and a 16-bit value but the home offset's, read unsigned.
    if (mnemonic == u"GMOD" || (frame.dataLength == 6 && mnemonic != u"GORG"))
        return QByteArray::number(CanPollValue(frame));
    return QByteArray::number(*value);
}

ReadAllOutcome RunReadAll(const std::vector<ParamQuery>& queries, bool serial,
    const DriveCommands::Transaction& transact, const std::function<bool()>& stopped,
    const std::function<void(CommandId id, const QByteArray& text)>& deliver)
{
    ReadAllOutcome outcome;
    // Counts only consecutive time-outs on either link; any other result, a success included, sets
    // it back to 0.
    int timeoutsInARow = 0;
    for (const ParamQuery& query : queries) {
        if (stopped()) {
            outcome.stopped = true;
            break;
        }
        const DriveAnswer answer = LoggedExchange(transact, query.mnemonic + u'\r', kParamReplyBytes,
            { LogOrder::ExchangeFirst, true });
        ++outcome.asked;
        const int result = answer.result;
        // Only a successful answer is decoded; any failed transaction leaves no text.
        const std::optional<QByteArray> text = answer.Ok() ? AnswerText(query.mnemonic, answer, serial) : std::nullopt;
        timeoutsInARow = result == COMM_RS232_TIMEOUT || result == COMM_CAN_TIMEOUT ? timeoutsInARow + 1 : 0;
        if (!text) {
            QString reason = CommResultText(result);
            // Result 0 with no text means the reply carried no value. That reason replaces the
            // result's own words and is written to the log here.
            if (result == 0) {
                reason = kNoValue;
                PostLogString(reason, kLogReplyLine, true);
            }
            outcome.failed.push_back({ query, reason });
            if (timeoutsInARow == kReadGiveUpTimeouts) {
                // The third time-out in a row ends the read. It counts as giving up only while
                // queries remain, so a time-out on the last query ends the read normally.
                outcome.gaveUp = &query != &queries.back();
                break;
            }
            continue;
        }
        PostLogText(text->constData(), kLogReplyLine, true);
        // A serial ERR answer is recorded as failed with answered set, and is still delivered
        // below.
        if (serial && text->contains("ERR"))
            outcome.failed.push_back({ query, DecodeLogText(ReplyTextWithoutLineEnd(*text)), true });
        deliver(query.id, *text);
    }
    return outcome;
}

QString ReadAllFailureMessage(const ReadAllOutcome& outcome, int queries)
{
    // Counts the failures plus the queries never asked. For example, 120 queries with 50 asked and
    // 2 failed gives 72; ERR answers count as not read.
    const int notRead = static_cast<int>(outcome.failed.size()) + queries - outcome.asked;
    if (notRead == 0)
        return {};
    QString message;
    if (outcome.gaveUp)
        message = QStringLiteral("The read stopped after %1 queries in a row had no answer. ").arg(kReadGiveUpTimeouts);
    else if (outcome.stopped)
        message = QStringLiteral("The read was stopped. ");
    message += QStringLiteral("%1 of %2 settings were not read from the drive; their fields are marked.")
                   .arg(notRead)
                   .arg(queries);
    QStringList first;
    // At most kFailuresTold (3) failures are named, in the order they were asked.
    for (size_t i = 0; i < outcome.failed.size() && i < kFailuresTold; ++i)
        first << QStringLiteral("%1 (%2)").arg(outcome.failed[i].query.mnemonic, outcome.failed[i].reason);
    if (!first.isEmpty())
        message += QStringLiteral(" The first: ") + first.join(QStringLiteral(", ")) + u'.';
    return message;
}

QString SettingName(const ParamQuery& query)
{
    QString caption;
    // Only field references get a caption. The control's own text serves as a fallback, and the
    // first field whose query and caption match wins over it.
    if (const std::optional<ParamRef> ref = FindQuery(query.mnemonic); ref && ref->kind == ParamRef::Kind::Field) {
        // A radio group's or a check box's own text where no field of the query has a caption.
        const ControlSpec* control = FindControlSpec(ref->index);
        caption = QString::fromUtf8(control && control->text ? control->text : "");
        for (const ParamField& field : ParamFields()) {
            if (field.caption && field.query && query.mnemonic == QLatin1String(field.query)) {
                caption = QString::fromUtf8(field.caption);
                break;
            }
        }
    }
    return caption.isEmpty() ? query.mnemonic : QStringLiteral("%1 (%2)").arg(caption, query.mnemonic);
}

QString NotReadQuestion(const QStringList& names, const QString& verb)
{
    // One name gets the singular sentence. More names get their count and the first three names.
    if (names.size() == 1)
        return QStringLiteral("1 setting was not read from this drive: %1.\n%2 it anyway?").arg(names.front(), verb);
    return QStringLiteral("%1 settings were not read from this drive, the first: %2.\n%3 them anyway?")
        .arg(names.size())
        .arg(names.mid(0, kFailuresTold).join(QStringLiteral(", ")), verb);
}
