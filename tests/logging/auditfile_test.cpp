/*
 * Tests the audit log file: its name from the start moment, the checked joining of folder and
 * name, creation that never replaces or follows an existing entry, and the writing of received
 * lines. Lines reach the file through a LogLines view: writeCompleteLines and saveLog write what
 * it holds, and the written lines leave the view. A failed write leaves the lines in the view and
 * cuts the file back to its earlier size. The file also syncs on a thread of its own, which one
 * test runs beside a steady stream of writes. Private tmpfs mounts provide read-only folders and
 * full disks.
 */
#include "logging/auditfile.h"

#include "base/errors.h"
#include "private_mount.h"
#include "telemetry/loglines.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using orv::AuditFile;
using orv::LogLines;
using orv::test::freshFolder;
using orv::test::readFile;

namespace {

// The fixed start moment whose file name the tests below expect.
const QDateTime kStart(QDate(2024, 3, 5), QTime(14, 7, 9));

// Every line gets a CRLF, so the view holds only complete lines.
LogLines viewWith(const QStringList& lines) {
    LogLines view;
    for (const QString& line : lines) {
        view.appendText(line + QStringLiteral("\r\n"));
    }
    return view;
}

// The bytes a file should hold for these lines, each ended by CRLF.
QByteArray crlfJoined(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

} // namespace

TEST(AuditFileName, TakesAllSixPartsFromOneReading) {
    EXPECT_EQ(orv::auditFileName(kStart), QStringLiteral("Audit_20240305140709.txt"));
    // The last second of a year: every digit from that one moment, 24-hour clock.
    EXPECT_EQ(orv::auditFileName(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999))),
              QStringLiteral("Audit_20231231235959.txt"));
    // A moment at midnight keeps its hours, minutes and seconds as zero-padded pairs.
    EXPECT_EQ(orv::auditFileName(QDateTime(QDate(2025, 1, 2), QTime(0, 0, 0))),
              QStringLiteral("Audit_20250102000000.txt"));
}

TEST(JoinPath, JoinsAndRejectsCharactersNoPathMayHold) {
    struct Case {
        QString folder, name, expected;
    };
    // An empty folder yields the bare name and an empty name the bare folder. A missing separator
    // is added, and a name that is already absolute replaces the folder.
    const Case joins[] = {
        {"", "Audit_1.txt", "Audit_1.txt"},
        {"/opt/orvanta/", "", "/opt/orvanta/"},
        {"/opt/orvanta/", "Audit_1.txt", "/opt/orvanta/Audit_1.txt"},
        {"/opt/orvanta", "Audit_1.txt", "/opt/orvanta/Audit_1.txt"},
        {"/opt/orvanta/", "/var/Audit_1.txt", "/var/Audit_1.txt"},
    };
    for (const Case& c : joins) {
        EXPECT_EQ(orv::joinPath(c.folder, c.name), c.expected) << c.folder.toStdString();
    }
    // Control characters, tab among them, plus the quote, angle and bar characters; each is tried
    // in the folder and again in the name.
    const QString bad[] = {QStringLiteral("a\x01"), QStringLiteral("a\x1f"), QStringLiteral("\t"),
                           QStringLiteral("a\"b"),  QStringLiteral("a<b"),   QStringLiteral("a>b"),
                           QStringLiteral("a|b")};
    for (const QString& text : bad) {
        for (const bool inFolder : {true, false}) {
            try {
                (void)orv::joinPath(inFolder ? text : QStringLiteral("/tmp/"),
                                    inFolder ? QStringLiteral("Audit_1.txt") : text);
                // Reached only when joinPath returns instead of throwing.
                ADD_FAILURE() << "accepted " << text.toStdString();
            } catch (const orv::ArgumentError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Invalid characters in path"));
            }
        }
    }
}

TEST(AuditFile, CreatesAnEmptyFileNamedAfterTheStart) {
    const QString folder = freshFolder();
    AuditFile file(folder, kStart);
    EXPECT_TRUE(file.isOpen());
    // The expected path is the folder and the name simply concatenated, so the folder already ends
    // in its separator.
    EXPECT_EQ(file.path(), folder + QStringLiteral("Audit_20240305140709.txt"));
    EXPECT_EQ(QFileInfo(file.path()).size(), 0);
}

TEST(AuditFile, NeverOverwritesAnExistingFileOfTheSameName) {
    const QString folder = freshFolder();
    {
        QFile earlier(folder + QStringLiteral("Audit_20240305140709.txt"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier log\r\n");
    }
    // A link planted under the next name must not be followed either.
    const QString target = folder + QStringLiteral("elsewhere");
    ASSERT_EQ(
        ::symlink(
            QFile::encodeName(target).constData(),
            QFile::encodeName(folder + QStringLiteral("Audit_20240305140709_2.txt")).constData()),
        0);

    AuditFile third(folder, kStart);
    AuditFile fourth(folder, kStart);
    // The plain name is taken and the _2 name is a link, so numbering goes on to _3, then _4 for
    // the next file from the same moment. The earlier file keeps its content, and the link's
    // target is never created.
    EXPECT_EQ(third.path(), folder + QStringLiteral("Audit_20240305140709_3.txt"));
    EXPECT_EQ(fourth.path(), folder + QStringLiteral("Audit_20240305140709_4.txt"));
    EXPECT_EQ(readFile(folder + QStringLiteral("Audit_20240305140709.txt")), "earlier log\r\n");
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(AuditFile, CreationFailuresAreInOutErrorsWithTheSystemsReason) {
    const QString missing = freshFolder() + QStringLiteral("no-such-folder/");
    try {
        AuditFile file(missing, kStart);
        FAIL() << "created in a missing folder";
    } catch (const orv::InOutError& e) {
        // The message names the full path and ends with the system's reason after a colon.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Cannot create audit file ") + missing +
                      QStringLiteral("Audit_20240305140709.txt: No such file or directory"));
    }
    const QString folder = freshFolder();
    // A bad character in the folder is an argument error, found before anything is created.
    EXPECT_THROW(AuditFile(folder + QStringLiteral("bad|folder/"), kStart), orv::ArgumentError);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(AuditFile, WritesWholeLinesInWindows1252WithCrLf) {
    const QString folder = freshFolder();
    AuditFile file(folder, kStart);
    const QString longLine = QString(5000, u'x') + QStringLiteral("END");
    LogLines view =
        viewWith({QStringLiteral("ok D:00:01:02 L:12.5 Fil:1.75"),
                  QString::fromUtf8("caf\u00e9 \u20ac \u4e2d \U0001F600 \u0081"), longLine});
    // An LF-only reply is a line like any other.
    view.appendText(QStringLiteral("ok L:13.0\n"));

    file.saveLog(view);
    EXPECT_EQ(view.lineCount(), 0);
    LogLines second = viewWith({QStringLiteral("ok L:14.0")});
    file.saveLog(second);
    LogLines none;
    file.saveLog(none);
    file.close();

    // In Windows-1252, é becomes 0xE9 and € becomes 0x80. Characters with no code there, the
    // four-byte emoji included, each become one ?, and U+0081 passes as the byte 0x81. The
    // 5003-character line arrives whole, and the LF-only reply ends in CRLF.
    const QByteArray expected =
        crlfJoined({"ok D:00:01:02 L:12.5 Fil:1.75", "caf\xe9 \x80 ? ? \x81", longLine.toLatin1(),
                    "ok L:13.0", "ok L:14.0"});
    EXPECT_EQ(readFile(file.path()), expected);
    // The file's own byte count agrees with what is on disk.
    EXPECT_EQ(file.size(), expected.size());
}

TEST(AuditFile, NothingReceivedLeavesAnEmptyFile) {
    AuditFile file(freshFolder(), kStart);
    LogLines empty;
    file.saveLog(empty);
    file.close();
    EXPECT_EQ(QFileInfo(file.path()).size(), 0);
}

// The file's own thread syncs beside the writes: lines keep coming, one at a time
// and in batches, over a few sync intervals (ThreadSanitizer runs this too), and
// every one of them is in the file once.
TEST(AuditFile, LinesWrittenWhileTheFilesThreadSyncsAreAllThereOnce) {
    AuditFile file(freshFolder(), kStart);
    LogLines view;
    QByteArray expected;
    // Long enough for at least two syncs on the file's thread to meet the writes.
    const auto end = std::chrono::steady_clock::now() + 2 * AuditFile::kSyncInterval +
                     std::chrono::milliseconds(500);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const QByteArray line = "ok L:" + QByteArray::number(i);
        view.appendText(QString::fromLatin1(line + "\r\n"));
        expected += line + "\r\n";
        file.writeCompleteLines(view);
        ASSERT_EQ(file.lastSyncError(), 0);
        // Every hundredth line also goes through saveLog, so both ways of writing mix with the
        // syncs.
        if (i % 100 == 99) {
            file.saveLog(view);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    file.saveLog(view);
    file.close();
    // Each line appears exactly once: none lost and none written twice across the two paths and
    // the syncs.
    EXPECT_EQ(readFile(file.path()), expected);
}

TEST(AuditFile, AfterCloseLinesAreRefusedAndASecondCloseDoesNothing) {
    AuditFile file(freshFolder(), kStart);
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_NO_THROW(file.close());
    LogLines empty;
    // An empty view is accepted after close, as there is nothing to write, while a view with a
    // line throws and keeps the line.
    EXPECT_NO_THROW(file.saveLog(empty));
    LogLines view = viewWith({QStringLiteral("ok")});
    EXPECT_THROW(file.saveLog(view), orv::InOutError);
    EXPECT_EQ(view.lineCount(), 1);
}

// Folders that refuse writes and disks that fill up are made with a tmpfs of
// the test's own; where the system allows no private mount those tests skip.
class AuditFileOnTmpfs : public ::testing::Test {
protected:
    std::unique_ptr<orv::test::PrivateTmpfs> mount(const std::string& options, bool readOnly) {
        const QString host = freshFolder();
        // The mount point is the fresh folder without its trailing separator. A failed mount shows
        // in failure(), which each test checks before use.
        auto fs = std::make_unique<orv::test::PrivateTmpfs>(host.chopped(1).toStdString(), options,
                                                            readOnly);
        return fs;
    }
};

TEST_F(AuditFileOnTmpfs, AReadOnlyFolderGetsNoFile) {
    QString folder;
    std::unique_ptr<orv::test::PrivateTmpfs> fs;
    if (::geteuid() != 0) {
        // Without root, taking away the write permission is enough.
        folder = freshFolder();
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        fs = mount("size=64k", true);
        if (!fs->failure().empty()) {
            GTEST_SKIP() << "running as root, where permissions do not stop writes, and no "
                            "read-only tmpfs could be mounted: "
                         << fs->failure();
        }
        folder = fs->folder();
    }
    try {
        AuditFile file(folder, kStart);
        FAIL() << "created " << file.path().toStdString();
    } catch (const orv::InOutError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create audit file ")))
            << e.what();
    }
    // The failed creation leaves no file behind.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(AuditFileOnTmpfs, AFullDiskLosesAndDoublesNoLine) {
    auto fs = mount("size=256k", false);
    if (!fs->failure().empty()) {
        GTEST_SKIP() << "no private tmpfs could be mounted to fill up: " << fs->failure();
    }
    const QString folder = fs->folder();
    AuditFile file(folder, kStart);

    auto reply = [](int i) {
        return QStringLiteral("ok D:00:00:%1 L:%2.5 Fil:1.750").arg(i).arg(i);
    };
    QList<QByteArray> expected;
    LogLines view;
    int next = 0;
    auto receive = [&](int count) {
        for (int k = 0; k < count; ++k, ++next) {
            view.appendText(reply(next) + QStringLiteral("\r\n"));
            expected.append(reply(next).toLatin1());
        }
    };
    receive(100);
    file.saveLog(view);
    // The size after the first batch, to which every failed write below must return the file.
    const qint64 firstBatch = file.size();

    // Another file takes all the space that is left.
    const QString fillerPath = folder + QStringLiteral("filler");
    {
        QFile filler(fillerPath);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        // Unbuffered 4096-byte writes, repeated until one falls short, leave the mount without
        // free space.
        while (filler.write(block) == block.size()) {
        }
    }
    // Tens of kilobytes of replies arrive while the filler holds the free space.
    receive(2501);
    // As each reply is handled: nothing of the lines stays behind, none counts as written.
    EXPECT_THROW(file.writeCompleteLines(view), orv::InOutError);
    EXPECT_EQ(file.linesWritten(), 0);
    EXPECT_EQ(QFileInfo(file.path()).size(), firstBatch) << "the failed write was not cut back";
    // As a batch.
    try {
        file.saveLog(view);
        FAIL() << "a batch went into a full disk";
    } catch (const orv::InOutError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("No space left on device"))) << e.what();
    }
    // The failed batch leaves all 2501 lines in the view for a later try.
    EXPECT_EQ(view.lineCount(), 2501);
    EXPECT_EQ(file.size(), firstBatch);
    EXPECT_EQ(QFileInfo(file.path()).size(), firstBatch) << "the failed batch was not cut back";

    // Space comes back; the next batch offers the kept lines again, with new ones.
    ASSERT_TRUE(QFile::remove(fillerPath));
    receive(10);
    // Once the space returns, the 2501 kept lines go out with the first 10 new ones, then 5 more
    // through saveLog. The file ends with every reply once, in order.
    file.writeCompleteLines(view);
    receive(5);
    file.saveLog(view);
    file.close();
    EXPECT_EQ(view.lineCount(), 0);
    EXPECT_EQ(readFile(file.path()), crlfJoined(expected));
}
