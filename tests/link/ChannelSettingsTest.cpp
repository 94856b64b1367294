/*
 * Checks ChannelSettings::Load and Save against the profile OpenProfile returns: the defaults for
 * an empty profile, the fallbacks for values that are not numbers or are out of range, taking over
 * the profile of the earlier name, and saves limited to the parts asked for. The fixture clears
 * the profile before and after each test, so no test sees another's keys.
 */
#include "link/ChannelSettings.h"
#include "platform/Profile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
class ChannelSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { OpenProfile()->clear(); }
    void TearDown() override { OpenProfile()->clear(); }
};

TEST_F(ChannelSettingsTest, AnEmptyProfileReadsAsTheDefaults)
{
    const ChannelSettings s = ChannelSettings::Load();
    // An empty profile reads as the K8110 card on index 0 at 500 kbps, serial port 1 at 9600,
    // acceptance code 00000000, mask FFFFFFFF and node 1.
    EXPECT_EQ(s.comType, COMM_CAN_K8110);
    EXPECT_EQ(s.comNum, 1);
    EXPECT_EQ(s.comBaud, 9600);
    EXPECT_EQ(s.canIndex, 0);
    EXPECT_EQ(s.canKbps, 500);
    EXPECT_EQ(s.acr, QStringLiteral("00000000"));
    EXPECT_EQ(s.amr, QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(s.node, 1);
}

TEST_F(ChannelSettingsTest, ANonNumberOrOutOfRangeValueReadsAsItsDefault)
{
    // One table covers several fields through a member pointer. ComBaud alone falls back to 0
    // rather than its empty-profile default of 9600, including for a number too large for int;
    // ComNum keeps 12 but not 0 or 256, CurNote keeps 127 but not -1 or 128, a padded " 3 " reads
    // as 3, and an empty CAN rate reads as 500.
    const struct {
        const char* key;
        QVariant stored;
        int ChannelSettings::*field;
        int expected;
    } cases[] = {
        { "QzBrantovelix/ComType", "abc", &ChannelSettings::comType, COMM_CAN_K8110 },
        { "QzBrantovelix/ComType", 0, &ChannelSettings::comType, COMM_RS232 },
        { "QzBrantovelix/ComType", 5, &ChannelSettings::comType, 5 }, // shown as CAN_USB2 by the dialog
        { "QzBrantovelix/ComNum", "COM3", &ChannelSettings::comNum, 1 },
        { "QzBrantovelix/ComNum", 0, &ChannelSettings::comNum, 1 },
        { "QzBrantovelix/ComNum", 256, &ChannelSettings::comNum, 1 },
        { "QzBrantovelix/ComNum", 12, &ChannelSettings::comNum, 12 },
        { "QzBrantovelix/ComBaud", "fast", &ChannelSettings::comBaud, 0 }, // the dialog offers 38400
        { "QzBrantovelix/ComBaud", -9600, &ChannelSettings::comBaud, 0 },
        { "QzBrantovelix/ComBaud", 115200, &ChannelSettings::comBaud, 115200 },
        { "QzBrantovelix/ComBaud", "99999999999", &ChannelSettings::comBaud, 0 },
        { "CommK8110/Index", -1, &ChannelSettings::canIndex, 0 },
        { "CommK8110/Index", " 3 ", &ChannelSettings::canIndex, 3 },
        { "CommK8110/Baud", "", &ChannelSettings::canKbps, 500 },
        { "CommK8110/Baud", 300, &ChannelSettings::canKbps, 300 }, // the open says it is no known rate
        { "QzBrantovelix/CurNote", "abc", &ChannelSettings::node, 1 },
        { "QzBrantovelix/CurNote", 128, &ChannelSettings::node, 1 },
        { "QzBrantovelix/CurNote", -1, &ChannelSettings::node, 1 },
        { "QzBrantovelix/CurNote", 127, &ChannelSettings::node, 127 },
    };
    for (const auto& c : cases) {
        // Cleared for each case, so only the one key under test is stored.
        OpenProfile()->clear();
        OpenProfile()->setValue(QLatin1String(c.key), c.stored);
        EXPECT_EQ(ChannelSettings::Load().*c.field, c.expected) << c.key << " = " << c.stored.toString().toStdString();
    }
}

TEST_F(ChannelSettingsTest, TheProfileOfTheEarlierNameIsTakenOverWhileTheNewOneIsMissing)
{
    const QString path = OpenProfile()->fileName();
    // The profile lives at DADEZ/Brantovelix.ini under the user scope.
    EXPECT_TRUE(path.endsWith(QLatin1String("/DADEZ/Brantovelix.ini")));
    // Writes ComType 0 under the earlier application name, Velquarin.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "DADEZ", "Velquarin").setValue("QzBrantovelix/ComType", 0);
    QFile::remove(path); // as on the first start after the rename
    // With the new file missing, Load reads the stored 0 from the earlier profile rather than the
    // default K8110 card.
    EXPECT_EQ(ChannelSettings::Load().comType, COMM_RS232);
    // Removes the earlier profile so later tests do not take it over too.
    QFile::remove(QSettings(QSettings::IniFormat, QSettings::UserScope, "DADEZ", "Velquarin").fileName());
}

TEST_F(ChannelSettingsTest, AcceptanceTextsAreTakenAsStored)
{
    // An empty ACR stays empty and does not read as the default 00000000, and a short AMR is not
    // padded.
    OpenProfile()->setValue("CommK8110/ACR", QString());
    OpenProfile()->setValue("CommK8110/AMR", "FF");
    const ChannelSettings s = ChannelSettings::Load();
    EXPECT_EQ(s.acr, QString());
    EXPECT_EQ(s.amr, QStringLiteral("FF"));
}

TEST_F(ChannelSettingsTest, SaveWritesOnlyThePartsAskedForAndLoadsBackTheSame)
{
    ChannelSettings s;
    s.comType = COMM_CAN_USB_E_U;
    s.comNum = 4;
    s.comBaud = 57600;
    s.canIndex = 2;
    s.canKbps = 250;
    s.acr = QStringLiteral("00200000");
    s.amr = QStringLiteral("0000FFFF");
    s.node = 9;

    // Writes only the CAN and type parts: no serial keys and no node are stored.
    s.Save(ChannelSettings::CanPart | ChannelSettings::TypePart);
    const auto profile = OpenProfile();
    EXPECT_FALSE(profile->contains("QzBrantovelix/ComNum"));
    EXPECT_FALSE(profile->contains("QzBrantovelix/ComBaud"));
    EXPECT_FALSE(profile->contains("QzBrantovelix/CurNote")) << "the node is not the channel dialog's";
    EXPECT_EQ(profile->value("CommK8110/Baud").toInt(), 250);

    // The second save adds the serial and node parts, so Load now gives back every field as set.
    s.Save(ChannelSettings::SerialPart | ChannelSettings::NodePart);
    const ChannelSettings back = ChannelSettings::Load();
    EXPECT_EQ(back.comType, s.comType);
    EXPECT_EQ(back.comNum, s.comNum);
    EXPECT_EQ(back.comBaud, s.comBaud);
    EXPECT_EQ(back.canIndex, s.canIndex);
    EXPECT_EQ(back.canKbps, s.canKbps);
    EXPECT_EQ(back.acr, s.acr);
    EXPECT_EQ(back.amr, s.amr);
    EXPECT_EQ(back.node, s.node);
}
} // namespace
