/*
 * Tests reading the four version numbers (major, minor, release, build) from a section of an ELF
 * file. readFileVersion returns them or throws FileVersionError, and lookUpVersion turns them into
 * a number and dotted text, with fallbacks for missing files, unreadable files and version zero.
 * ElfWriter builds small ELF images with a chosen class, byte order and section contents in a
 * temporary folder, and damaged copies of those bytes check that bad headers are refused. The last
 * two tests check the built program, named by ORVANTA_PROGRAM, against ORVANTA_PROJECT_VERSION and
 * against the label the window shows.
 */
#include "app/mainwindow.h"
#include "app/version.h"
#include "elf_fixture.h"
#include "support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv {
namespace {

using test::ElfShape;
using test::ElfWriter;

// Each test gets its own temporary folder, and path names a file inside it.
class VersionFile : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// wide selects the 64-bit ELF class, bigEndian the byte order, so the four cases cover every class
// and order combination.
struct ShapeCase {
    const char* name;
    bool wide;
    bool bigEndian;
};

TEST_F(VersionFile, readsTheFourNumbersFromEveryElfClassAndByteOrder) {
    for (const ShapeCase c : {ShapeCase{"64-bit little-endian", true, false},
                              ShapeCase{"64-bit big-endian", true, true},
                              ShapeCase{"32-bit little-endian", false, false},
                              ShapeCase{"32-bit big-endian", false, true}}) {
        SCOPED_TRACE(c.name);
        ElfShape shape;
        shape.wide = c.wide;
        shape.bigEndian = c.bigEndian;
        // numbers encodes the four values for the shape's byte order, so the same values must read
        // back in all four layouts.
        shape.section = ElfWriter::numbers(shape, 1, 1, 0, 3);
        ElfWriter(shape).writeTo(path("orvanta"));

        const VersionInfo v = lookUpVersion(path("orvanta"));
        // number is major*1000000 + minor*1000 + release: 1*1000000 + 1*1000 + 0 = 1001000. The
        // build is left out of the number but kept in the text.
        EXPECT_EQ(v.number, 1001000);
        EXPECT_EQ(v.text, QStringLiteral("1.1.0.3"));
        EXPECT_FALSE(v.byDate);
    }
}

TEST_F(VersionFile, numbersAreWrittenWithoutLeadingZerosAndTheBuildStaysOutOfTheResult) {
    ElfShape shape;
    // 65535 as major pushes the number past 32 bits, and 10, 200 and 4000 check that parts are
    // written without padding.
    shape.section = ElfWriter::numbers(shape, 65535, 10, 200, 4000);
    ElfWriter(shape).writeTo(path("orvanta"));
    const VersionInfo v = lookUpVersion(path("orvanta"));
    // 65535*1000000 + 10*1000 + 200 = 65535010200, which needs a 64-bit number; the build 4000
    // adds nothing.
    EXPECT_EQ(v.number, 65535LL * 1000000 + 10 * 1000 + 200);
    EXPECT_EQ(v.text, QStringLiteral("65535.10.200.4000"));
}

TEST_F(VersionFile, aFileWithoutVersionRaisesTheLookupErrorAndGivesNoVersion) {
    QFile text(path("plain"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("#!/bin/sh\necho not an executable\n");
    text.close();
    ElfShape noSection;
    ElfWriter(noSection).writeTo(path("nosection"));
    ElfShape otherName;
    // The numbers are present, but under a different section name, so they alone are not enough to
    // count as a version.
    otherName.sectionName = ".orvanta_versio";
    otherName.section = ElfWriter::numbers(otherName, 1, 2, 3, 4);
    ElfWriter(otherName).writeTo(path("othername"));
    // Opening for writing creates the file, and the temporary QFile closes it at once, leaving it
    // empty.
    QFile(path("empty")).open(QIODevice::WriteOnly);

    // Four ways to lack a version: a shell script, an ELF with no section, a wrongly named
    // section, and an empty file.
    for (const char* name : {"plain", "nosection", "othername", "empty"}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromLatin1(name));
        try {
            (void)readFileVersion(file);
            ADD_FAILURE() << "no error raised";
        } catch (const FileVersionError& e) {
            // The message names the full path of the file that failed.
            EXPECT_EQ(e.message(),
                      QStringLiteral("Can't get file version information for ") + file);
        }
        const VersionInfo v = lookUpVersion(file);
        // An existing file without a version gives 0, unlike a missing file, which gives -1 (see
        // below).
        EXPECT_EQ(v.number, 0);
        EXPECT_TRUE(v.text.isEmpty());
        EXPECT_FALSE(v.byDate);
    }
}

// The patched offsets are the 64-bit ELF header fields e_shoff (0x28), e_shentsize (0x3A) and
// e_shstrndx (0x3E); each damaged image must throw instead of reading outside the file.
TEST_F(VersionFile, damagedHeadersAreRefusedNotFollowed) {
    ElfShape shape;
    shape.section = ElfWriter::numbers(shape, 1, 2, 3, 4);
    const QByteArray good = ElfWriter(shape).bytes();
    struct Damage {
        const char* name;
        QByteArray bytes;
    };
    QByteArray farHeaders = good;
    // Byte 7 of the little-endian 8-byte offset is its top byte, so the offset becomes huge.
    farHeaders[0x28 + 7] = '\x7f'; // section headers far beyond the end of the file
    QByteArray badNames = good;
    badNames[0x3E] = '\x09'; // name table index beyond the section count
    QByteArray tinyEntries = good;
    tinyEntries[0x3A] = '\x08'; // section header entries too small to hold a header
    for (const Damage& d :
         {Damage{"truncated", good.left(good.size() - 10)},
          Damage{"headers beyond the file", farHeaders},
          Damage{"name table index out of range", badNames},
          Damage{"entries too small", tinyEntries}, Damage{"identification only", good.left(16)}}) {
        SCOPED_TRACE(d.name);
        QFile file(path("orvanta"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(d.bytes);
        file.close();
        EXPECT_THROW((void)readFileVersion(path("orvanta")), FileVersionError);
    }
}

// A missing file gives -1, which callers can tell apart from 0 for a file without a version.
TEST_F(VersionFile, noFileGivesMinusOneAndNoText) {
    const VersionInfo v = lookUpVersion(path("orvanta"));
    EXPECT_EQ(v.number, -1);
    EXPECT_TRUE(v.text.isEmpty());
    EXPECT_FALSE(v.byDate);
    // A folder of that name is no file either.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("orvanta")));
    EXPECT_EQ(lookUpVersion(path("orvanta")).number, -1);
}

TEST_F(VersionFile, versionZeroFallsBackToTheFileDate) {
    ElfShape shape;
    shape.section = ElfWriter::numbers(shape, 0, 0, 0, 7);
    ElfWriter(shape).writeTo(path("orvanta"));
    QFile file(path("orvanta"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A fixed modification time makes the date-derived number predictable.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2007, 3, 9), QTime(12, 0)),
                                 QFileDevice::FileModificationTime));
    file.close();

    const VersionInfo v = lookUpVersion(path("orvanta"));
    // yymmdd read back as a number: the year 07 loses its leading zero.
    EXPECT_EQ(v.number, 70309);
    EXPECT_TRUE(v.byDate);
    // The text still comes from the section's numbers, including build 7; only the number comes
    // from the date.
    EXPECT_EQ(v.text, QStringLiteral("0.0.0.7"));
}

TEST_F(VersionFile, aSectionTooShortForTheNumbersReadsAsZero) {
    ElfShape shape;
    // Three bytes cannot hold four numbers; the read gives zeros instead of throwing.
    shape.section = QByteArray("\x01\x00\x02", 3);
    ElfWriter(shape).writeTo(path("orvanta"));
    const FileVersion v = readFileVersion(path("orvanta"));
    EXPECT_EQ(v.major + v.minor + v.release + v.build, 0);
}

TEST_F(VersionFile, theBuiltProgramCarriesTheProjectVersion) {
    const FileVersion v = readFileVersion(QStringLiteral(ORVANTA_PROGRAM));
    const QString expected = QStringLiteral(ORVANTA_PROJECT_VERSION);
    const QStringList parts = expected.split(u'.');
    ASSERT_GE(parts.size(), 3);
    EXPECT_EQ(v.major, parts[0].toUShort());
    EXPECT_EQ(v.minor, parts[1].toUShort());
    EXPECT_EQ(v.release, parts[2].toUShort());
    // A three-part project version means the build number is expected to be 0.
    EXPECT_EQ(v.build, parts.size() > 3 ? parts[3].toUShort() : 0);
}

// The label reads the file named "orvanta" in the executable's folder, whatever
// the running program is called.
TEST_F(VersionFile, theLabelShowsTheVersionOfTheProgramBesideTheExecutable) {
    const QString expected =
        QStringLiteral(ORVANTA_PROJECT_VERSION) +
        (QStringLiteral(ORVANTA_PROJECT_VERSION).count(u'.') == 2 ? QStringLiteral(".0")
                                                                  : QString());
    struct Case {
        const char* name;
        const char* copyAs; // nullptr: the folder stays empty
        QString label;
    };
    // Only a file named exactly orvanta counts; a copy under another name, or no file at all,
    // leaves "Version: " with nothing after the space.
    for (const Case& c :
         {Case{"versioned program", "orvanta", QStringLiteral("Version: ") + expected},
          Case{"program under another name", "orvanta-2", QStringLiteral("Version: ")},
          Case{"empty folder", nullptr, QStringLiteral("Version: ")}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        if (c.copyAs) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_PROGRAM),
                                    folder.filePath(QString::fromLatin1(c.copyAs))));
        }
        MainWindow window({});
        // The folder must be set before initialize, since the label reads "Version:" until
        // initialize fills it in.
        window.setExecutableDir(folder.path());
        EXPECT_EQ(child<QLabel>(window, "lblVer")->text(), QStringLiteral("Version:"));
        window.initialize();
        EXPECT_EQ(child<QLabel>(window, "lblVer")->text(), c.label);
    }
}

} // namespace
} // namespace orv
