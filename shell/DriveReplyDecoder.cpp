/*
 * Turns each WM_DRIVE_REPLY into what the top strip should change, and keeps the decoder's memory
 * of what the drive last reported. FromMessage unpacks the message. Decode then picks a rule by
 * command id, updates the member fields and the shared firmware version and type-name buffer, and
 * finally marks each box it touched as current or not, depending on whether a reply came.
 * MarkPolled and Forget reset that freshness after a poll or a channel change; Forget also
 * rebuilds the decoder, keeping only its two name lookups.
 */
#include "shell/DriveReplyDecoder.h"

#include "platform/AnsiCodePage.h"
#include "shell/Globals.h"

#include <utility>
#include <vector>

namespace {
// The alarm text used at construction and whenever an alarm query brings no text reply.
const QByteArray NO_ALARMS("0000000000");
}

DriveReply DriveReply::FromMessage(WPARAM wParam, LPARAM lParam, const QByteArray& data)
{
    DriveReply reply;
    reply.id = LOWORD(lParam);
    reply.highWord = HIWORD(lParam);
    reply.value = wParam;
    // The event's data may run on past the reply; the text stops at the first NUL, or takes all of
    // the data when it holds none.
    const qsizetype end = data.indexOf('\0');
    reply.text = end < 0 ? data : data.left(end);
    return reply;
}

DriveReplyDecoder::DriveReplyDecoder(TypeNameLookup typeName, DriveIdLookup driveId)
    : m_typeNameLookup(std::move(typeName))
    , m_driveIdLookup(std::move(driveId))
    , m_typeText(QString::fromLatin1(UNKNOWN_TEXT))
    , m_versionText(QString::fromLatin1(UNKNOWN_TEXT))
    , m_statusText("00010100")
    , m_alarmText(NO_ALARMS)
{
}

StripUpdate DriveReplyDecoder::Decode(const DriveReply& reply, bool serialChannel, int askedTypeNamePart)
{
    StripUpdate update;
    switch (reply.id) {
    case CMD_GID:
    case CMD_GDTY:
        DecodeIdentity(reply, update);
        break;
    case CMD_GVER:
    case CMD_GVEN:
        // A numeric reply sets the firmware number, and a text reply carrying no text forgets the
        // version. A GVEN text is read as a number, while a GVER text is only shown.
        if (reply.IsNumeric()) {
            update.picture = StripUpdate::Picture::Connected;
            SetVersion(static_cast<int>(reply.Word()), update);
        } else if (!reply.HasText()) {
            ForgetVersion(update);
        } else if (reply.id == CMD_GVEN) {
            update.picture = StripUpdate::Picture::Connected;
            SetVersion(TextToInt(reply.text), update);
        } else {
            // An older drive's own version text is shown as it stands; the firmware
            // number the pages go by stays what it was.
            update.picture = StripUpdate::Picture::Connected;
            m_versionText = AnsiToWide(reply.text);
            update.texts[IDC_VERSION] = m_versionText;
        }
        break;
    case CMD_GMOD:
    case CMD_GSIN: {
        // v stays 0 when the drive gave no reply, so GMOD and GSIN still produce texts for their
        // boxes.
        int v = 0;
        if (reply.IsNumeric())
            v = static_cast<int>(reply.Word());
        else if (reply.HasText())
            v = TextToInt(reply.text);
        if (reply.id == CMD_GMOD) {
            update.texts[IDC_MODE] = ModeText(v);
            update.texts[IDC_SOURCE] = CommandSourceText(v);
        } else {
            update.texts = DecodeStatusWordN(static_cast<uint32_t>(v));
        }
        break;
    }
    case CMD_ENA:
        // ENA takes wParam as its value whatever the high word is, so an empty text reply also
        // clears the check.
        m_enableState = static_cast<int>(reply.value);
        update.controlledCheck = reply.value != 0;
        break;
    case CMD_GT:
        if (reply.IsNumeric()) {
            m_temperatureText = QString::number(static_cast<int32_t>(reply.Word()));
            update.texts[IDC_TEMPERATURE] = m_temperatureText;
        } else {
            update.texts[IDC_TEMPERATURE] = reply.HasText() ? AnsiToWide(reply.text) : QString();
        }
        break;
    case CMD_GEI:
        // The high word is kept so LitLamps can tell whether the word or the text holds the
        // alarms; GEI changes no text, because the strip reads the lamps through LitLamps.
        m_alarmKind = reply.highWord;
        if (reply.IsNumeric())
            m_alarmWord = reply.Word();
        else
            m_alarmText = reply.HasText() ? reply.text : NO_ALARMS;
        break;
    case CMD_GEIN:
        m_alarmKind = reply.highWord;
        if (reply.IsNumeric()) {
            // GEIN's word is shifted right by two in both forms; for example, a numeric 0x14 or a
            // text "20" both store 5.
            m_alarmWord = reply.Word() >> 2;
        } else if (reply.HasText()) {
            m_alarmText = "0";
            m_alarmWord = static_cast<uint32_t>(TextToInt(reply.text)) >> 2;
        } else {
            m_alarmText = NO_ALARMS;
        }
        break;
    case CMD_GSI:
        if (reply.IsNumeric()) {
            m_statusWord = static_cast<int>(reply.Word());
            update.texts = DecodeStatusWord(reply.Word());
        } else if (reply.HasText()) {
            m_statusText = reply.text;
            update.texts = DecodeStatusText(reply.text);
        }
        // The hardware-enable text is remembered only when the status reply produced one.
        if (update.texts.count(IDC_HW_ENABLE))
            m_enableText = update.texts[IDC_HW_ENABLE];
        break;
    case CMD_GDTN:
        // On CAN the type name arrives in parts that are appended to the shared buffer; on serial
        // it is a single text, and a missing reply shows the unknown type.
        if (!serialChannel)
            DecodeTypeNamePart(reply.Word(), askedTypeNamePart, update);
        else if (reply.value != 0)
            SetType(AnsiToWide(reply.text), true, update);
        else
            SetType(QString::fromLatin1(UNKNOWN_TEXT), false, update);
        break;
    default:
        break;
    }
    // A missing reply says nothing of the drive.
    const bool answered = reply.IsNumeric() || reply.HasText();
    // Every box this reply wrote counts as current only if the drive answered. For example, a text
    // GT reply with wParam 0 empties the temperature box and leaves it not current.
    for (const auto& [id, text] : update.texts)
        m_current[id] = answered;
    // The lamps get no texts from an alarm reply, so their freshness is set here by hand.
    if (reply.id == CMD_GEI || reply.id == CMD_GEIN) {
        for (int id : LAMP_IDS)
            m_current[id] = answered;
    }
    return update;
}

bool DriveReplyDecoder::IsCurrent(int id) const
{
    const auto box = m_current.find(id);
    return box != m_current.end() && box->second;
}

void DriveReplyDecoder::MarkPolled(unsigned answered)
{
    // Maps each STRIP_BOXES_* bit to the boxes its query feeds; a box is current only when its bit
    // is in `answered`.
    static const std::pair<unsigned, std::vector<int>> kBoxes[] = {
        { STRIP_BOXES_MODE, { IDC_MODE, IDC_SOURCE } },
        { STRIP_BOXES_STATUS,
            { IDC_DIRECTION, IDC_PHASE, IDC_HOME, IDC_ERROR_STATE, IDC_HW_ENABLE, IDC_HW_BRAKE, IDC_HW_LIMIT,
                IDC_SW_ENABLE, IDC_SW_BRAKE, IDC_SW_LIMIT } },
        { STRIP_BOXES_LAMPS, { LAMP_IDS.begin(), LAMP_IDS.end() } },
        { STRIP_BOXES_TEMPERATURE, { IDC_TEMPERATURE } },
    };
    for (const auto& [boxes, ids] : kBoxes) {
        for (int id : ids)
            m_current[id] = (answered & boxes) != 0;
    }
    // For example, answered = 8 (temperature only) makes the temperature, type and version current
    // and the other boxes old.
    m_current[IDC_TYPE] = m_current[IDC_VERSION] = answered != 0;
}

StripUpdate DriveReplyDecoder::Forget()
{
    *this = DriveReplyDecoder(std::move(m_typeNameLookup), std::move(m_driveIdLookup));
    g_nFirmwareVersion = 0;
    StripUpdate update;
    for (int id : VALUE_FIELD_IDS)
        update.texts[id] = QString();
    update.texts[IDC_TYPE] = m_typeText;
    update.texts[IDC_VERSION] = m_versionText;
    update.picture = StripUpdate::Picture::Broken;
    return update;
}

uint16_t DriveReplyDecoder::LitLamps() const
{
    return ::LitLamps(m_alarmKind, m_alarmWord, m_alarmText);
}

void DriveReplyDecoder::DecodeIdentity(const DriveReply& reply, StripUpdate& update)
{
    if (!reply.IsNumeric()) {
        if (reply.HasText())
            SetType(AnsiToWide(reply.text), true, update);
        else
            SetType(QString::fromLatin1(UNKNOWN_TEXT), false, update);
        return;
    }
    QString name = m_typeText;
    // GID names the drive by identity number, GDTY by type number; a failed lookup shows the
    // unknown type and breaks the chain.
    const bool found = reply.id == CMD_GID ? m_driveIdLookup(reply.Word(), name)
                                           : m_typeNameLookup(static_cast<int>(reply.Word()), name);
    if (found)
        SetType(name, true, update);
    else
        SetType(QString::fromLatin1(UNKNOWN_TEXT), false, update);
}

void DriveReplyDecoder::SetType(const QString& text, bool connected, StripUpdate& update)
{
    m_typeText = text;
    update.texts[IDC_TYPE] = text;
    update.picture = connected ? StripUpdate::Picture::Connected : StripUpdate::Picture::Broken;
}

void DriveReplyDecoder::SetVersion(int version, StripUpdate& update)
{
    // The global firmware number changes only here, in ForgetVersion and in Forget.
    g_nFirmwareVersion = version;
    m_versionText = FirmwareVersionText(static_cast<uint32_t>(version));
    update.texts[IDC_VERSION] = m_versionText;
}

void DriveReplyDecoder::ForgetVersion(StripUpdate& update)
{
    g_nFirmwareVersion = 0;
    m_versionText = QString::fromLatin1(UNKNOWN_TEXT);
    update.texts[IDC_VERSION] = m_versionText;
    update.picture = StripUpdate::Picture::Broken;
}

void DriveReplyDecoder::DecodeTypeNamePart(uint32_t value, int askedPart, StripUpdate& update)
{
    // AskNext asks the drive for the next part. Complete shows the buffer up to its first NUL,
    // bounded by the buffer's size. Any other result leaves the strip unchanged.
    const TypeNamePart part = AddTypeNamePart(g_szDriveTypeName, value, askedPart);
    if (part.result == TypeNamePart::Result::AskNext)
        update.askTypeNamePart = part.nextPart;
    else if (part.result == TypeNamePart::Result::Complete)
        SetType(AnsiToWide(QByteArrayView(g_szDriveTypeName, qstrnlen(g_szDriveTypeName, sizeof g_szDriveTypeName))),
                true, update);
}
