/*
 * Checks the shell's program-file helpers against real and generated files: the executable's
 * folder and the per-user folders, driver names read from a QZNAME.qzi name file, ten-digit drive
 * ids split into their fields, the data files shipped with the build, the shared window font and
 * the page-state globals. The DriverNames fixture writes its own name file into a temporary folder
 * and passes that folder to each lookup. The plain tests use the default folder beside the test
 * executable, where no name file may lie. The font and page-state tests act on process-wide
 * globals, so each sets the state it checks before checking it.
 */
#include "link/LogRing.h"
#include "platform/DisplayText.h"
#include "shell/IniFile.h"
#include "shell/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A program folder of the test's own, holding a drive-name file.
class DriverNames : public ::testing::Test {
protected:
    // Writes CRLF lines under a DriverName section, keyed by the type number as four digits. D0005
    // holds code page 936 bytes, so the lookup's decoding is exercised and not only ASCII.
    void SetUp() override
    {
        QFile file(m_dir.filePath(QStringLiteral("QZNAME.qzi")));
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no lookup runs
        // against a folder without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 交流伺服 in code page 936 for D0005.
        file.write("[DriverName]\r\nD0001=DZ-A1\r\nD0005=\xBD\xBB\xC1\xF7\xCB\xC5\xB7\xFE\r\nD0048=DZ-X\r\n"
                   "D0099=DZ-Z\r\nD0000=DZ-0\r\n\r\n");
    }
    // The lookups are handed a folder ending in a slash, the same form GetModuleFolderPath
    // returns.
    QString Folder() const { return m_dir.path() + u'/'; }

    // Each test gets a new empty folder, which is removed again when the fixture is destroyed.
    QTemporaryDir m_dir;
};

} // namespace

TEST(ProgramFolder, IsTheExecutablesFolderWithATrailingSlash)
{
    const QString& first = GetModuleFolderPath();
    const QString& second = GetModuleFolderPath();
    // Comparing addresses shows that both calls return a reference to one stored string, not two
    // equal copies.
    EXPECT_EQ(&first, &second) << "filled once, the same string afterwards";
    EXPECT_TRUE(first.endsWith(u'/'));
    EXPECT_EQ(first, QCoreApplication::applicationDirPath() + u'/');
}

TEST(ProgramFolder, FilesAreWrittenBesideTheExecutableWhenItsFolderIsWritable)
{
    // The build folder is writable, so nothing moves to the per-user data folder.
    EXPECT_EQ(GetWritableFolderPath(), GetModuleFolderPath());
}

TEST(SharedFolder, LiesUnderTheUsersDataFolder)
{
    const QString& shared = GetSharedFolderPath();
    EXPECT_EQ(&shared, &GetSharedFolderPath());
    EXPECT_EQ(shared, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/DADEZ Shared/"));
}

TEST(DriverName, WithoutTheNameFileBesideTheExecutableIsUnknow)
{
    // Precondition: the default lookup reads beside the test executable, so a stray name file
    // there would turn this check upside down.
    ASSERT_FALSE(QFile::exists(GetModuleFolderPath() + QStringLiteral("QZNAME.qzi")));
    // Seeded with another value to show that a failed lookup still overwrites the output with
    // Unknow.
    QString name = QStringLiteral("before");
    EXPECT_FALSE(GetDriverName(3, name));
    EXPECT_EQ(name, "Unknow");
}

TEST_F(DriverNames, AreLookedUpByTypeNumber)
{
    QString name;
    // Type 5 is found under key D0005, and its code page 936 bytes must come back as the expected
    // Unicode text, not as Latin-1.
    EXPECT_TRUE(GetDriverName(5, name, Folder()));
    EXPECT_EQ(name, QString::fromUtf8("交流伺服"));
    EXPECT_TRUE(GetDriverName(1, name, Folder()));
    EXPECT_EQ(name, "DZ-A1");
    EXPECT_TRUE(GetDriverName(7, name, Folder())) << "a readable file with no entry still succeeds";
    EXPECT_EQ(name, "");
}

TEST_F(DriverNames, DecodeDriveIdSplitsTheIdentity)
{
    QString name;
    int fieldA = -1, fieldB = -1, serial = -1;
    // Worked split as this test expects it: 1203051234 gives field A 2, field B 3, type 05 (the
    // D0005 name) and serial 1234. The pointer for field B comes before the one for field A in the
    // argument list.
    EXPECT_TRUE(DecodeDriveId(1203051234, name, &fieldB, &fieldA, &serial, Folder()));
    EXPECT_EQ(name, QString::fromUtf8("交流伺服")) << "type 05";
    EXPECT_EQ(fieldA, 2);
    EXPECT_EQ(fieldB, 3);
    EXPECT_EQ(serial, 1234);

    // The pointers are optional, as the status strip passes none.
    EXPECT_TRUE(DecodeDriveId(1000010000, name, nullptr, nullptr, nullptr, Folder()));
    // 1000010000 gives type 01, so the name is the D0001 entry.
    EXPECT_EQ(name, "DZ-A1");
}

TEST_F(DriverNames, DecodeDriveIdBoundaries)
{
    struct Case {
        qint64 id;
        bool accepted;
        const char* name;
    };
    // In this table only ids from 1000000000 to 2299999999 are accepted; 2147483648 splits as
    // field A 11, type 48 and serial 3648. The wrapping case checks that the id is range-tested as
    // a 64-bit value.
    const Case cases[] = {
        {999999999, false, nullptr},   // nine digits
        {1000000000, true, "DZ-0"},    // first id of field A 0
        {2299999999, true, "DZ-Z"},    // last id of field A 12, type 99
        {2300000000, false, nullptr},  // field A 13
        {2147483648, true, "DZ-X"},    // beyond a signed 32-bit int, still in range: type 48
        {4294967295, false, nullptr},  // the largest 32-bit reply
        {4294967296 + 1203051234, false, nullptr}, // would wrap into range in 32 bits
        {-1, false, nullptr},
        {-1203051234, false, nullptr},
        {LLONG_MAX, false, nullptr},
        {LLONG_MIN, false, nullptr},
    };
    for (const Case& c : cases) {
        QString name = QStringLiteral("unchanged");
        int fieldA = 0;
        EXPECT_EQ(DecodeDriveId(c.id, name, nullptr, &fieldA, nullptr, Folder()), c.accepted) << c.id;
        // A rejected id must leave the name untouched, unlike a failed name lookup, which writes
        // Unknow.
        EXPECT_EQ(name, c.accepted ? QString::fromLatin1(c.name) : QStringLiteral("unchanged")) << c.id;
        // fieldA starts at 0, which is in range, so for each rejected id DecodeDriveId must write
        // a value outside 0 to 12 through the pointer.
        EXPECT_EQ(fieldA >= 0 && fieldA <= 12, c.accepted) << c.id;
    }
}

// A name line of nearly 1 MiB must come back cut to kDisplayNameChars characters without
// swallowing the D0006 line after it. Rewriting the file must then show the new D0006 value, so an
// earlier reading may not hide the change.
TEST_F(DriverNames, AHugeNameIsCutAndAChangedFileIsReadAgain)
{
    QFile file(m_dir.filePath(QStringLiteral("QZNAME.qzi")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[DriverName]\r\nD0005=" + QByteArray((1 << 20) - 100, 'x') + "\r\nD0006=DZ-6\r\n"); // near the size limit of an INI file
    file.close();
    QString name;
    EXPECT_TRUE(GetDriverName(5, name, Folder()));
    EXPECT_EQ(name.size(), kDisplayNameChars);
    EXPECT_TRUE(name.startsWith(QStringLiteral("xxx")));
    EXPECT_TRUE(GetDriverName(6, name, Folder()));
    EXPECT_EQ(name, "DZ-6");

    // WriteOnly truncates, so the file now holds only the new D0006 line.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[DriverName]\r\nD0006=DZ-6B\r\n");
    file.close();
    EXPECT_TRUE(GetDriverName(6, name, Folder()));
    EXPECT_EQ(name, "DZ-6B");
}

// A UTF-16 file with a byte order mark is refused rather than misread, and the refusal is logged
// once, not on every lookup.
TEST_F(DriverNames, AFileOfUtf16TextIsNotUsedAndNamedInTheLogOnce)
{
    const QString text = QStringLiteral("\uFEFF[DriverName]\r\nD0005=DZ-5\r\n");
    QFile file(m_dir.filePath(QStringLiteral("QZNAME.qzi")));
    // Writes the UTF-16 code units as raw bytes, two per character, byte order mark included.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) && file.flush());
    QObject view;
    SetLogView(&view);
    // Ring position before the lookups; the ring wraps at kReplyRingSlots, hence the modulo in the
    // check below.
    const int before = ReplyRingIndex();
    QString name;
    // The second lookup only runs when the first fails, which this test expects; together the two
    // may add one log line, not two.
    EXPECT_FALSE(GetDriverName(5, name, Folder()) || GetDriverName(5, name, Folder()));
    EXPECT_EQ(ReplyRingIndex(), (before + 1) % kReplyRingSlots) << "one line for both lookups";
    UnsetLogView(&view);
}

TEST(DriverName, DecodeDriveIdWithoutTheNameFileIsUnknow)
{
    QString name;
    // Without a name file beside the executable, even a valid id gives false and Unknow.
    EXPECT_FALSE(DecodeDriveId(1203051234, name));
    EXPECT_EQ(name, "Unknow");
}

TEST(ShippedFiles, LieBesideTheProgramInCodePage936)
{
    // The program is built at the top of the build folder, the tests one level below.
    const char* build = std::getenv("VELQUARIN_BUILD_DIR");
    // VELQUARIN_BUILD_DIR wins when set; otherwise the parent of the test executable's folder is
    // used.
    const QString folder = build ? QString::fromLocal8Bit(build) + u'/'
                                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../");
    // Checking for the program first makes a wrong folder fail here with its path, not later as
    // missing names.
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("velquarin"))) << folder.toStdString();

    QString name;
    ASSERT_TRUE(DecodeDriveId(1203051234, name, nullptr, nullptr, nullptr, folder));
    EXPECT_TRUE(name.contains(QString::fromUtf8("伺服"))) << name.toStdString();

    CIniFile version(folder + QStringLiteral("QZVERSION.qzi"));
    ASSERT_TRUE(version.ReadFile());
    // The shipped version file is read as it lies: D0000 must hold a V, and the CRC entry must be
    // non-zero.
    EXPECT_TRUE(version.GetValue("DriverVersion", "D0000").contains(u'V'));
    EXPECT_FALSE(version.GetValue("DriverVersion", "D0000").contains(QStringLiteral("Pask")));
    EXPECT_NE(version.GetValueI("DriverVersion", "CRC"), 0);

    CIniFile settings(folder + QStringLiteral("settings.ini"));
    ASSERT_TRUE(settings.ReadFile());
    EXPECT_EQ(settings.GetValue("PhaseData", "Show"), "0");

    // Each is already in the form a save gives: rewriting a copy changes no byte.
    QTemporaryDir dir;
    // Copies go into a temporary folder so the shipped files are never rewritten. ReadFile then
    // WriteFile on each copy must reproduce its bytes exactly, line ends and encoding included.
    for (const char* file : {"QZNAME.qzi", "QZVERSION.qzi", "settings.ini"}) {
        const QString copy = dir.filePath(QString::fromLatin1(file));
        ASSERT_TRUE(QFile::copy(folder + QString::fromLatin1(file), copy));
        QFile original(copy);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        CIniFile ini(copy);
        ASSERT_TRUE(ini.ReadFile());
        ASSERT_TRUE(ini.WriteFile());
        QFile rewritten(copy);
        ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
        EXPECT_EQ(rewritten.readAll(), bytes) << file;
    }
}

TEST(SharedFont, IsMadeKeptAndForgotten)
{
    QWidget view;
    // The shared font is a global, so resetting first keeps a font from an earlier test out of
    // this one.
    ResetSharedFont();
    // The fifth argument is the bold flag: 0 gives weight ExtraLight and 1 gives Bold.
    SetWindowFontEx(&view, QString::fromUtf8("宋体"), 0, 0, 0, false, false, false);
    ASSERT_NE(g_hSharedFont, nullptr);
    EXPECT_EQ(g_hSharedFont->families().value(0), QString::fromUtf8("宋体"));
    EXPECT_EQ(g_hSharedFont->weight(), QFont::ExtraLight) << "weight 200 unless bold is 1";
    EXPECT_EQ(view.font().families().value(0), QString::fromUtf8("宋体"));
    EXPECT_EQ(view.font().weight(), QFont::ExtraLight);

    // A height of -16 becomes pixel size 16, and the three trailing flags turn on italic,
    // underline and strike-out.
    SetWindowFontEx(&view, QStringLiteral("Sans"), -16, 0, 1, true, true, true);
    EXPECT_EQ(view.font().pixelSize(), 16);
    EXPECT_EQ(view.font().weight(), QFont::Bold);
    EXPECT_TRUE(view.font().italic());
    EXPECT_TRUE(view.font().underline());
    EXPECT_TRUE(view.font().strikeOut());

    // ResetSharedFont only forgets the pointer; the window keeps the font it was given.
    ResetSharedFont();
    EXPECT_EQ(g_hSharedFont, nullptr);
    EXPECT_EQ(view.font().pixelSize(), 16) << "the window keeps its font";
    // With no window the call still makes the shared font, here at pixel size 12.
    SetWindowFontEx(nullptr, QStringLiteral("Sans"), 12, 0, 0, false, false, false);
    ASSERT_NE(g_hSharedFont, nullptr);
    EXPECT_EQ(g_hSharedFont->pixelSize(), 12);
    DeleteSharedFont();
    EXPECT_EQ(g_hSharedFont, nullptr);
    // A second delete, with the pointer already null, is expected to pass without effect.
    DeleteSharedFont();
}

TEST(PageState, SettersStoreAndCIgnoresZero)
{
    // A and B take any value, including 0. C keeps its value when given 0 but does take -1.
    SetPageStateA(4);
    SetPageStateB(5);
    SetPageStateC(6);
    SetPageStateA(0);
    SetPageStateC(0);
    EXPECT_EQ(g_nPageStateA, 0);
    EXPECT_EQ(g_nPageStateB, 5);
    EXPECT_EQ(g_nPageStateC, 6);
    SetPageStateC(-1);
    EXPECT_EQ(g_nPageStateC, -1);
}

TEST(DataFolder, IsTheProgramFolderElseTheInstalledShareFolder)
{
    QTemporaryDir prefix;
    const QString bin = prefix.path() + QStringLiteral("/bin/");
    // The installed share folder is share/velquarin beside the program's bin folder under one
    // prefix.
    const QString share = prefix.path() + QStringLiteral("/share/velquarin/");
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(share));
    const QString name = QStringLiteral("QZVERSION.qzi");
    EXPECT_EQ(GetDataFolderPath(name, bin), bin) << "missing everywhere: looked for beside the program";
    // Order matters: with only the share copy the share folder is returned, and once bin has its
    // copy too, bin wins.
    for (const QString& folder : { share, bin }) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(GetDataFolderPath(name, bin), folder) << "a file beside the program comes first";
    }
}
