/*
 * Reads and writes the channel settings in the profile, opens the channel they name, and maps COM
 * port numbers to device paths. Load passes every number through a range check, so a missing,
 * non-numeric or out-of-range key leaves the default in place. Save writes only the parts whose
 * bits are set. OpenStoredChannel opens by channel type and, only on success, writes back the
 * parts that opened. BindComDevice and RestoreComDevice bracket an open attempt: the first hands
 * back the earlier binding, and the second puts it back or removes the key.
 */
#include "link/ChannelSettings.h"

#include "link/OpenError.h"
#include "link/SerialPort.h"
#include "platform/Profile.h"

#include <climits>

namespace {
const QString kSection = QStringLiteral("QzBrantovelix/");
const QString kCanSection = QStringLiteral("CommK8110/");

// A missing key or a text such as "abc" leaves ok false. A number outside low..high, such as 300
// for the range 1..255, also gives the fallback.
int LoadInt(const QSettings& profile, const QString& key, int fallback, int low, int high)
{
    // Read wide, so a huge number is out of range rather than wrapped into it.
    bool ok = false;
    const qlonglong value = profile.value(key).toLongLong(&ok);
    return ok && value >= low && value <= high ? static_cast<int>(value) : fallback;
}

QString LoadText(const QSettings& profile, const QString& key, const QString& fallback)
{
    const QVariant value = profile.value(key);
    // Only a missing key gives the fallback; an empty stored text stays empty.
    return value.isValid() ? value.toString() : fallback;
}

QString PortKey(int port)
{
    // PortKey(3) gives "Ports/COM3".
    return QStringLiteral("Ports/COM%1").arg(port);
}
}

ChannelSettings ChannelSettings::Load()
{
    const auto profile = OpenProfile();
    ChannelSettings s;
    // A type number no channel has is kept: the dialog shows it as CAN_USB2.
    s.comType = LoadInt(*profile, kSection + "ComType", s.comType, INT_MIN, INT_MAX);
    s.comNum = LoadInt(*profile, kSection + "ComNum", s.comNum, 1, 255);
    // A stored baud that is none (0, negative, not a number) stays none: the port refuses
    // it, and the dialog's search for it falls back to 38400.
    if (profile->contains(kSection + "ComBaud"))
        s.comBaud = LoadInt(*profile, kSection + "ComBaud", 0, 1, INT_MAX);
    s.canIndex = LoadInt(*profile, kCanSection + "Index", s.canIndex, 0, 255);
    // Any positive rate is kept here; whether the adapters know it is decided later by ToCan.
    s.canKbps = LoadInt(*profile, kCanSection + "Baud", s.canKbps, 1, INT_MAX);
    s.acr = LoadText(*profile, kCanSection + "ACR", s.acr);
    s.amr = LoadText(*profile, kCanSection + "AMR", s.amr);
    // The node is read over the whole int range, and NodeAddressOrDefault then applies the node
    // rule to it.
    s.node = NodeAddressOrDefault(LoadInt(*profile, kSection + "CurNote", s.node, INT_MIN, INT_MAX));
    return s;
}

// The bits combine: SerialPart | TypePart (2 | 1 = 3) writes ComNum, ComBaud and ComType and
// leaves every other key as stored.
void ChannelSettings::Save(int parts) const
{
    const auto profile = OpenProfile();
    if (parts & SerialPart) {
        profile->setValue(kSection + "ComNum", comNum);
        profile->setValue(kSection + "ComBaud", comBaud);
    }
    if (parts & CanPart) {
        profile->setValue(kCanSection + "Index", canIndex);
        profile->setValue(kCanSection + "Baud", canKbps);
        profile->setValue(kCanSection + "ACR", acr);
        profile->setValue(kCanSection + "AMR", amr);
    }
    if (parts & TypePart)
        profile->setValue(kSection + "ComType", comType);
    if (parts & NodePart)
        profile->setValue(kSection + "CurNote", node);
}

void SaveNodeAddress(int node)
{
    // The other fields keep their defaults, but Save with NodePart writes none of them.
    ChannelSettings settings;
    settings.node = node;
    settings.Save(ChannelSettings::NodePart);
}

SerialSettings ChannelSettings::ToSerial() const
{
    SerialSettings serial;
    serial.port = static_cast<uint32_t>(comNum);
    serial.baud = static_cast<uint32_t>(comBaud);
    serial.parity = 'N';
    serial.byteSize = 8;
    serial.stopBits = 1;
    return serial;
}

bool ChannelSettings::ToCan(CanSettings* can) const
{
    // The hex texts go to BuildCanSettings as Latin-1 bytes.
    return BuildCanSettings(canIndex, canKbps, acr.toLatin1().toStdString(), amr.toLatin1().toStdString(), can);
}

bool OpenStoredChannel(const ChannelSettings& stored)
{
    const int type = stored.comType;
    if (type == COMM_RS232) {
        const SerialSettings serial = stored.ToSerial();
        g_bRs232Open = LinkOpenChannel(COMM_RS232, &serial);
        // A failed serial open writes nothing back to the profile.
        if (!g_bRs232Open)
            return false;
        stored.Save(ChannelSettings::SerialPart | ChannelSettings::TypePart);
        return true;
    }
    if (!IsCanType(type)) {
        LinkSetOpenError(type, QStringLiteral("stored channel type %1 is unknown").arg(type));
        return false;
    }
    // The adapter library is told which adapter it serves before it is opened.
    if (IsUsbCanType(type))
        g_nVciDevType = VciDeviceTypeOf(type);
    // A bit rate that is not in the table opens nothing: the dialog comes up instead.
    // Short ACR/AMR texts leave the remaining bytes zero.
    CanSettings can;
    // When ToCan fails, neither open flag is touched here and the reason goes to LinkSetOpenError.
    if (stored.ToCan(&can)) {
        if (type == COMM_CAN_K8110)
            g_bCanK8110Open = LinkOpenChannel(COMM_CAN_K8110, &can);
        else
            g_bCanUsbOpen = LinkOpenChannel(type, &can);
    } else {
        LinkSetOpenError(type, QStringLiteral("CAN bit rate %1 kbit/s is none of the rates the adapters know").arg(stored.canKbps));
    }
    // Success is judged by the two CAN open flags together.
    if (!g_bCanK8110Open && !g_bCanUsbOpen)
        return false;
    stored.Save(ChannelSettings::CanPart | ChannelSettings::TypePart);
    return true;
}

QString ComDevicePath(int port)
{
    const QString device = OpenProfile()->value(PortKey(port)).toString().trimmed();
    // With no binding, ComDevicePath(1) gives /dev/ttyS0.
    return device.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : device;
}

QVariant BindComDevice(int port, const QString& device)
{
    const auto profile = OpenProfile();
    const QVariant before = profile->value(PortKey(port));
    // The earlier binding is returned even when nothing is written.
    if (!device.isEmpty() && device != SerialDeviceName(port))
        profile->setValue(PortKey(port), device);
    return before;
}

void RestoreComDevice(int port, const QVariant& binding)
{
    const auto profile = OpenProfile();
    // An invalid binding means the key was absent before, so it is removed rather than written
    // empty.
    if (binding.isValid())
        profile->setValue(PortKey(port), binding);
    else
        profile->remove(PortKey(port));
}
