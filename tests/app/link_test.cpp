// The serial link in the window: the port box, Connect and its wait,
// Disconnect, the modem-line panels and the console, over pseudo-terminals.

#include "app/mainwindow.h"
#include "base/guard.h"
#include "serial/posixbackend.h"
#include "serial/serialport.h"
#include "support.h"
#include "tests/support/eventloop.h"
#include "tests/support/pty.h"
#include "textview/lineview.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace orv {
namespace {

using test::Pty;
using test::pumpUntil;
using test::RecordedMessages;
using namespace std::chrono_literals;

// An empty view gives one empty string rather than an empty list, which is why a case that logs
// nothing expects {QString()}.
QStringList lines(const LineView* memo) {
    return memo->toPlainText().split(u'\n');
}

// A pseudo-terminal whose modem lines the test sets.
class LinesCalls final : public PosixCalls {
public:
    // The modem-line bits the fake reports; atomic so the test can change them between the port's
    // reads without a data race.
    std::atomic<int> lines{0};
    // Reports whatever bits the test last stored and returns 0, so every read succeeds.
    int getModemLines(int, int& out) override {
        out = lines.load();
        return 0;
    }
    // Raising the lines is accepted and ignored, so connecting through this fake never fails
    // there.
    int raiseModemLines(int, int) override { return 0; }
};

// Members are built in declaration order and destroyed in reverse: the recorder exists before the
// window can show a message, and the window goes before the pseudo-terminal it may hold open.
class Link : public ::testing::Test {
protected:
    // The window lists `ports` and selects the first.
    void start(const QStringList& ports, int waitMs = 150) {
        // Set before initialize(), which fills the port box, so the box holds exactly `ports`
        // instead of the default list checked in theDefaultListHasTheEnvironmentsPortsFirst.
        window.listSerialPorts = [ports](QComboBox& box) { box.addItems(ports); };
        window.initialize();
        // A short wait keeps most tests quick, and no close pause keeps Disconnect from stalling
        // them.
        window.setConnectWait(waitMs);
        window.serialPort()->setClosePause(0ms);
        window.show();
    }
    // Connect as the operator clicks it; returns how long the click took.
    qint64 connect() {
        // The click returns only after the connect wait, because the wait runs inside the click
        // handler while still dispatching events; so the elapsed time measures the wait, and
        // timers started before the click fire during it.
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(child<QPushButton>(window, "BtnOpen"), Qt::LeftButton);
        return clock.elapsed();
    }
    void disconnect() { QTest::mouseClick(child<QPushButton>(window, "BtnClose"), Qt::LeftButton); }
    // The texts of the six status panels in order; the modem-line test shows the first four as
    // CTS, DSR, RING and RLSD.
    [[nodiscard]] QStringList panels() const {
        QStringList texts;
        for (const QLabel* panel : statusPanels(window)) {
            texts.append(panel->text());
        }
        return texts;
    }
    // Which of Connect, Disconnect and Start Log are enabled; the defaulted == compares all three.
    struct Buttons {
        bool open, close, start;
        bool operator==(const Buttons&) const = default;
    };
    [[nodiscard]] Buttons buttons() const {
        return {child<QPushButton>(window, "BtnOpen")->isEnabled(),
                child<QPushButton>(window, "BtnClose")->isEnabled(),
                child<QPushButton>(window, "btnStart")->isEnabled()};
    }
    // Before Connect, during its wait, and after a failed open: only Connect is offered.
    static constexpr Buttons kStarted{true, false, false};
    static constexpr Buttons kConnected{false, true, true};
    // After Disconnect both Connect and Disconnect stay enabled, and Start Log is not offered.
    static constexpr Buttons kDisconnected{true, true, false};

    // Collects the texts of messages the window shows to the user; most tests expect it to stay
    // empty.
    RecordedMessages messages;
    Pty pty;
    MainWindow window{{.debug = true}};
};

// The timer samples the window 100 ms into a 400 ms wait: the port is already open and logged, but
// Start Log is offered only after the wait.
TEST_F(Link, connectOffersStartLogOnlyAfterItsWaitWithThePortAlreadyOpen) {
    start({pty.path()}, 400);
    EXPECT_EQ(window.serialPort()->deviceName(), pty.path());
    Buttons during{};
    QStringList memoDuring;
    bool openDuring = false;
    QTimer::singleShot(100, &window, [&] {
        during = buttons();
        memoDuring = lines(child<LineView>(window, "Memo1"));
        openDuring = window.serialPort()->isOpen();
    });
    const qint64 took = connect();
    EXPECT_GE(took, 400);
    EXPECT_TRUE(openDuring);
    EXPECT_EQ(memoDuring, QStringList{QStringLiteral("Port open")});
    EXPECT_TRUE(during == kStarted);
    EXPECT_TRUE(buttons() == kConnected);
    // A pseudo-terminal has no modem lines: every panel is empty.
    EXPECT_EQ(panels(), QStringList(6, QString()));
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(Link, theProgramWaitsThreeSecondsAndShowsWhatArrivesMeanwhile) {
    // Checked before start() changes it, so this is the window's own default.
    EXPECT_EQ(window.connectWait(), 3000);
    start({pty.path()}, 3000);
    // The reply arrives during the wait and is shown in the received view at once; its CR LF
    // appears as a single newline.
    QTimer::singleShot(200, &window, [&] { pty.send("ok\r\n"); });
    QString memo2During;
    QTimer::singleShot(2500, &window,
                       [&] { memo2During = child<LineView>(window, "Memo2")->toPlainText(); });
    EXPECT_GE(connect(), 3000);
    EXPECT_EQ(memo2During, QStringLiteral("ok\n"));
    EXPECT_TRUE(buttons() == kConnected);
}

// A second click 100 ms into the wait is refused with a message, while the first Connect still
// finishes and logs "Port open" only once.
TEST_F(Link, connectPressedDuringTheWaitIsRefusedAndTheFirstConnectCompletes) {
    start({pty.path()}, 400);
    QTimer::singleShot(100, &window, [&] {
        QTest::mouseClick(child<QPushButton>(window, "BtnOpen"), Qt::LeftButton);
    });
    EXPECT_GE(connect(), 400);
    EXPECT_EQ(messages.texts,
              QStringList{QStringLiteral("Can't perform this operation while port is open")});
    EXPECT_EQ(lines(child<LineView>(window, "Memo1")), QStringList{QStringLiteral("Port open")});
    EXPECT_TRUE(buttons() == kConnected);
    EXPECT_TRUE(window.serialPort()->isOpen());
}

// The second Disconnect changes nothing: no second "Port closed", same buttons, and the port can
// be opened again.
TEST_F(Link, disconnectTwiceLogsPortClosedOnceAndLeavesTheButtonsAsAfterTheFirst) {
    start({pty.path()});
    connect();
    disconnect();
    EXPECT_FALSE(window.serialPort()->isOpen());
    EXPECT_TRUE(buttons() == kDisconnected);
    disconnect();
    EXPECT_TRUE(buttons() == kDisconnected);
    EXPECT_EQ(lines(child<LineView>(window, "Memo1")),
              QStringList({QStringLiteral("Port open"), QStringLiteral("Port closed")}));
    EXPECT_EQ(panels(), QStringList(6, QString()));
    // And the port opens again.
    connect();
    EXPECT_TRUE(window.serialPort()->isOpen());
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(Link, panelsShowTheModemLinesAfterConnectAndFollowTheirChanges) {
    // The fake is attached before start() so that Connect opens the device through it.
    auto os = std::make_shared<LinesCalls>();
    // CTS, CD and DSR set: CD shows as RLSD in the fourth panel, and the RING panel stays empty.
    os->lines = kLineCts | kLineCd | kLineDsr;
    window.attachSerialPort(new SerialPort(std::make_unique<PosixBackend>(os)));
    start({pty.path()});
    connect();
    EXPECT_EQ(panels().mid(0, 4), QStringList({QStringLiteral("CTS"), QStringLiteral("DSR"),
                                               QString(), QStringLiteral("RLSD")}));
    os->lines = kLineDsr | kLineRing;
    // The panels follow the lines only as events are processed, so the test pumps until they match
    // rather than checking at once.
    EXPECT_TRUE(pumpUntil([&] {
        return panels().mid(0, 4) ==
               QStringList({QString(), QStringLiteral("DSR"), QStringLiteral("RING"), QString()});
    })) << panels().join(u'|').toStdString();
    disconnect();
    EXPECT_EQ(panels(), QStringList(6, QString()));
    EXPECT_TRUE(messages.texts.isEmpty());
}

// A pick while the port is open is refused: the box keeps showing the new entry, yet the device
// and the traffic stay on the first terminal.
TEST_F(Link, pickingAnotherPortWhileOpenIsRefusedAndTheOpenDeviceStaysInUse) {
    Pty other;
    start({pty.path(), other.path()});
    connect();
    child<QComboBox>(window, "ComboPortNum")->setCurrentIndex(1);
    EXPECT_EQ(messages.texts,
              QStringList{QStringLiteral("Can't perform this operation while port is open")});
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->currentText(), other.path());
    EXPECT_EQ(window.serialPort()->deviceName(), pty.path());
    // With the edit untouched, Transmit sends M700 with CR LF.
    QTest::mouseClick(child<QPushButton>(window, "ButtonTransmit"), Qt::LeftButton);
    EXPECT_EQ(pty.readAll(), "M700\r\n");

    // The next Connect still uses the earlier device.
    disconnect();
    connect();
    QTest::mouseClick(child<QPushButton>(window, "ButtonTransmit"), Qt::LeftButton);
    EXPECT_EQ(pty.readAll(), "M700\r\n");
    EXPECT_TRUE(other.readAll(200).empty());
}

// A typed path confirmed with Return becomes the device but is not added to the list, so the box
// has no current index.
TEST_F(Link, aTypedPathConfirmedWithEnterBecomesTheDeviceWithoutJoiningTheList) {
    Pty typed;
    start({pty.path()});
    QLineEdit* edit = child<QComboBox>(window, "ComboPortNum")->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, typed.path());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->count(), 1);
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->currentText(), typed.path());
    EXPECT_EQ(window.serialPort()->deviceName(), typed.path());

    connect();
    QTest::mouseClick(child<QPushButton>(window, "ButtonTransmit"), Qt::LeftButton);
    EXPECT_EQ(typed.readAll(), "M700\r\n");

    // While open, Enter is refused like a pick and the box keeps the text.
    edit->selectAll();
    QTest::keyClicks(edit, pty.path());
    // The keypad Enter, sent to the box itself, is treated like Return and refused the same way
    // while open.
    QTest::keyClick(child<QComboBox>(window, "ComboPortNum"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(messages.texts,
              QStringList{QStringLiteral("Can't perform this operation while port is open")});
    EXPECT_EQ(window.serialPort()->deviceName(), typed.path());
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->currentText(), pty.path());
    // Typing a listed entry selected it, silently.
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->currentIndex(), 0);
    disconnect();

    // Picking the listed entry again after typing is a change: it becomes the device.
    edit->selectAll();
    QTest::keyClicks(edit, typed.path());
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(window.serialPort()->deviceName(), typed.path());
    child<QComboBox>(window, "ComboPortNum")->setCurrentIndex(0);
    EXPECT_EQ(window.serialPort()->deviceName(), pty.path());
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->count(), 1);
}

// ORVANTA_PORTS is a colon-separated list read during initialize(); it is unset right after so no
// later window sees it, and the first entry becomes the device.
TEST_F(Link, theDefaultListHasTheEnvironmentsPortsFirst) {
    qputenv("ORVANTA_PORTS", "/dev/pts/990:/dev/pts/991");
    MainWindow other({});
    other.initialize();
    qunsetenv("ORVANTA_PORTS");
    ASSERT_GE(child<QComboBox>(other, "ComboPortNum")->count(), 2);
    EXPECT_EQ(child<QComboBox>(other, "ComboPortNum")->itemText(0), QStringLiteral("/dev/pts/990"));
    EXPECT_EQ(child<QComboBox>(other, "ComboPortNum")->itemText(1), QStringLiteral("/dev/pts/991"));
    EXPECT_EQ(other.serialPort()->deviceName(), QStringLiteral("/dev/pts/990"));
}

TEST_F(Link, aDeviceThatCannotBeOpenedShowsTheMessageAndConnectEndsThere) {
    // Another program holds the pseudo-terminal.
    const int holder = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    struct Case {
        QString device;
        QString message; // the whole text, or its start when it ends in "("
    };
    const Case cases[] = {
        {QStringLiteral("/nonexistent/orvanta-tty"),
         QStringLiteral("Specified device not found (/nonexistent/orvanta-tty).")},
        {pty.path(), QStringLiteral("Can't open specified device ") + pty.path() +
                         QStringLiteral(" (Error 11, Resource temporarily unavailable)")},
    };
    // The 5000 ms wait makes the check below meaningful: a connect under 2500 ms shows that a
    // failed open skips the wait.
    start({cases[0].device, cases[1].device}, 5000);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].device.toStdString());
        messages.texts.clear();
        child<QComboBox>(window, "ComboPortNum")->setCurrentIndex(i);
        EXPECT_LT(connect(), 2500); // no wait after a failed open
        EXPECT_EQ(messages.texts, QStringList{cases[i].message});
        EXPECT_TRUE(child<LineView>(window, "Memo1")->toPlainText().isEmpty());
        EXPECT_TRUE(buttons() == kStarted);
        EXPECT_FALSE(window.serialPort()->isOpen());
    }
    ::close(holder);
}

// A device the user may not open: the system refuses open(2) with EACCES (the
// tests run as root, so a real device's permissions cannot show it).
class DeniedCalls final : public PosixCalls {
public:
    // Fails every open with the negative errno, standing in for a device the user lacks the right
    // to.
    int openDevice(const char*, int) override { return -EACCES; }
};

// The refusal shows error 13 in a message and puts the dialout advice in the log view, with no
// "Port open" before it.
TEST_F(Link, aDeviceTheUserMayNotOpenShowsTheMessageAndTheLogSaysHowToGetTheRight) {
    window.attachSerialPort(
        new SerialPort(std::make_unique<PosixBackend>(std::make_shared<DeniedCalls>())));
    start({QStringLiteral("/dev/orvanta-denied")}, 5000);
    EXPECT_LT(connect(), 2500);
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Can't open specified device "
                                                         "/dev/orvanta-denied (Error 13, "
                                                         "Permission denied)")});
    EXPECT_EQ(lines(child<LineView>(window, "Memo1")),
              QStringList{QStringLiteral("Permission denied: add your user to the dialout group "
                                         "(sudo usermod -aG dialout $USER) and log in again")});
    EXPECT_TRUE(buttons() == kStarted);
    EXPECT_FALSE(window.serialPort()->isOpen());
}

// Commands are encoded as Windows-1252: é becomes 0xE9 and € 0x80, each character outside the code
// page becomes '?', and an empty command still sends CR LF.
TEST_F(Link, transmitSendsTheCommandAsWindows1252WithCrLfAndLogsItsLength) {
    start({pty.path()});
    connect();
    struct Case {
        QString command;
        QByteArray sent;
    };
    const Case cases[] = {
        {QStringLiteral("M700"), "M700\r\n"},
        {QString(), QByteArray("\r\n")},
        {QStringLiteral("T\u00e9\u20ac"), QByteArray("T\xe9\x80\r\n")},
        {QStringLiteral("\u65e5\u672c"), QByteArray("??\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        child<QPushButton>(window, "ButtonClearComLog")->click();
        child<QLineEdit>(window, "EditTransmit")->setText(c.command);
        QTest::mouseClick(child<QPushButton>(window, "ButtonTransmit"), Qt::LeftButton);
        EXPECT_EQ(pty.readAll(), c.sent.toStdString());
        // The count includes the CR LF: "M700" is logged as "Writing 6 characters".
        EXPECT_EQ(lines(child<LineView>(window, "Memo1")).value(0),
                  QStringLiteral("Writing %1 characters").arg(c.sent.size()));
        // The line has sent them.
        EXPECT_TRUE(pumpUntil([&] {
            return lines(child<LineView>(window, "Memo1"))
                .contains(QStringLiteral("TxEmpty signal detected..."));
        }));
    }

    // After Disconnect, Transmit writes nothing and logs the write error with the device path,
    // without a message.
    disconnect();
    child<QPushButton>(window, "ButtonClearComLog")->click();
    QTest::mouseClick(child<QPushButton>(window, "ButtonTransmit"), Qt::LeftButton);
    EXPECT_EQ(lines(child<LineView>(window, "Memo1")),
              QStringList{QStringLiteral("Error writing to: ") + pty.path()});
    EXPECT_TRUE(pty.readAll(200).empty());
    EXPECT_TRUE(messages.texts.isEmpty());
}

// The three sends carry 6, 9 and 4 bytes; after the first, the port may split or merge the rest
// into any number of reads, so only their sum, 19, is checked.
TEST_F(Link, receivedBatchesContinueOneTextAndEachLogsItsByteCount) {
    start({pty.path()});
    connect();
    pty.send("ok D:1");
    ASSERT_TRUE(pumpUntil([&] {
        return child<LineView>(window, "Memo2")->toPlainText() == QStringLiteral("ok D:1");
    }));
    pty.send(" L:2\r\nok\r");
    pty.send("\n\x80\xe9\x81");
    ASSERT_TRUE(pumpUntil([&] {
        // A CR LF split across two reads still becomes one newline; 0x80 and 0xE9 decode as € and
        // é, and 0x81, undefined in Windows-1252, becomes U+0081.
        return child<LineView>(window, "Memo2")->toPlainText() ==
               QStringLiteral("ok D:1 L:2\nok\n\u20ac\u00e9\u0081");
    })) << child<LineView>(window, "Memo2")->toPlainText().toStdString();

    int bytes = 0;
    const QStringList memo1 = lines(child<LineView>(window, "Memo1"));
    ASSERT_GE(memo1.size(), 3);
    EXPECT_EQ(memo1.value(0), QStringLiteral("Port open"));
    EXPECT_EQ(memo1.value(1), QStringLiteral("Reading 6 bytes"));
    for (const QString& line : memo1.mid(1)) {
        ASSERT_TRUE(line.startsWith(u"Reading ") && line.endsWith(u" bytes")) << line.toStdString();
        // "Reading " has 8 characters and " bytes" has 6, so for "Reading 6 bytes" (15 characters)
        // mid(8, 1) yields "6".
        bytes += line.mid(8, line.size() - 14).toInt();
    }
    EXPECT_EQ(bytes, 6 + 9 + 4);

    // Clear Com log empties both views; the port stays open.
    child<QPushButton>(window, "ButtonClearComLog")->click();
    EXPECT_TRUE(child<LineView>(window, "Memo1")->toPlainText().isEmpty());
    EXPECT_TRUE(child<LineView>(window, "Memo2")->toPlainText().isEmpty());
    EXPECT_TRUE(window.serialPort()->isOpen());
}

// A NUL byte is dropped from the received text and logged as the event character: "a\0b" shows as
// "ab".
TEST_F(Link, nulBytesAreDroppedAndTellTheirArrival) {
    start({pty.path()});
    connect();
    pty.send(std::string_view("a\0b", 3));
    ASSERT_TRUE(pumpUntil([&] {
        return lines(child<LineView>(window, "Memo1"))
            .contains(QStringLiteral("RxFlag character received."));
    }));
    EXPECT_TRUE(pumpUntil(
        [&] { return child<LineView>(window, "Memo2")->toPlainText() == QStringLiteral("ab"); }));
}

TEST_F(Link, errorFlagsAddOneLineEachInTheOrderOfTheTable) {
    start({pty.path()});
    struct Case {
        int errors;
        QStringList lines;
    };
    // The expected lines follow the table's order, not the order of the flags' bits.
    const QString brk = QStringLiteral("The hardware detected a break condition.");
    const QString frame = QStringLiteral("The hardware detected a framing error.");
    const QString rxOver = QStringLiteral("An input buffer overflow has occurred.");
    const Case cases[] = {
        {kInputOverflowError | kFramingError | kBreakError, {brk, frame, rxOver}},
        {0x20000 | 0x0020, {QString()}}, // flags outside the table add nothing
        {0xFFFF,
         {brk, QStringLiteral("Windows 95 only: A parallel device is not selected."), frame,
          QStringLiteral("An I/O error occurred during communications with the device."),
          QStringLiteral("The requested mode is not supported."),
          QStringLiteral("Windows 95 only: A parallel device signaled that it is out of paper."),
          QStringLiteral("A character-buffer overrun has occurred. The next character is lost."),
          QStringLiteral("Windows 95 only: A time-out occurred on a parallel device."), rxOver,
          QStringLiteral("The hardware detected a parity error."),
          QStringLiteral("Transmit buffer overflow.")}},
    };
    for (const Case& c : cases) {
        child<QPushButton>(window, "ButtonClearComLog")->click();
        // The signals are emitted directly, so no traffic on the line is needed.
        emit window.serialPort()->lineErrors(c.errors);
        EXPECT_EQ(lines(child<LineView>(window, "Memo1")), c.lines) << c.errors;
    }

    // The other events' fixed lines.
    child<QPushButton>(window, "ButtonClearComLog")->click();
    emit window.serialPort()->eventCharReceived();
    emit window.serialPort()->outputEmpty();
    emit window.serialPort()->breakReceived();
    emit window.serialPort()->inputAlmostFull();
    EXPECT_EQ(lines(child<LineView>(window, "Memo1")),
              QStringList({QStringLiteral("RxFlag character received."),
                           QStringLiteral("TxEmpty signal detected..."),
                           QStringLiteral("Break signal detected..."),
                           QStringLiteral("Receiver buffer is 80% full.")}));
}

TEST_F(Link, theDeviceVanishingGivesTheIoErrorLineAndTheWindowGoesOn) {
    start({pty.path()});
    connect();
    // The hangup is logged once as an I/O error, the window keeps running, Transmit then fails,
    // and Disconnect still works.
    pty.hangUp();
    const QString ioError =
        QStringLiteral("An I/O error occurred during communications with the device.");
    ASSERT_TRUE(
        pumpUntil([&] { return lines(child<LineView>(window, "Memo1")).contains(ioError); }));
    QTest::mouseClick(child<QPushButton>(window, "ButtonTransmit"), Qt::LeftButton);
    EXPECT_EQ(lines(child<LineView>(window, "Memo1")).last(),
              QStringLiteral("Error writing to: ") + pty.path());
    disconnect();
    EXPECT_EQ(lines(child<LineView>(window, "Memo1")).last(), QStringLiteral("Port closed"));
    EXPECT_EQ(lines(child<LineView>(window, "Memo1")).count(ioError), 1);
    EXPECT_TRUE(buttons() == kDisconnected);
    EXPECT_TRUE(messages.texts.isEmpty());
}

// A SerialPortError thrown from a guarded slot is shown once by the application-wide handler, and
// the rest of that batch's signals, here the NUL's event character, are not emitted.
TEST_F(Link, aFailingEventHandlerReachesTheApplicationWideHandler) {
    start({pty.path()});
    connect();
    // A slot of the batch's first signal fails; the rest of the batch is skipped.
    int calls = 0;
    bool flagged = false;
    auto failing = QObject::connect(
        window.serialPort(), &SerialPort::received, &window, guarded([&](int) {
            ++calls;
            throw SerialPortError(calls == 1 ? QStringLiteral("shown") : QStringLiteral("again"));
        }));
    QObject::connect(window.serialPort(), &SerialPort::eventCharReceived, &window,
                     [&] { flagged = true; });
    // "x" and the NUL arrive in one read, so received comes before eventCharReceived in the same
    // batch.
    pty.send(std::string_view("x\0", 2));
    ASSERT_TRUE(pumpUntil([&] { return !messages.texts.isEmpty(); }));
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("shown")});
    EXPECT_FALSE(lines(child<LineView>(window, "Memo1"))
                     .contains(QStringLiteral("RxFlag character received.")));
    EXPECT_FALSE(flagged);
    QObject::disconnect(failing);
    // Other failures are swallowed; the port goes on watching the line.
    int silent = 0;
    // Any other exception is swallowed without a message, and the port goes on reading: the later
    // "z" still reaches the view.
    failing =
        QObject::connect(window.serialPort(), &SerialPort::received, &window, guarded([&](int) {
                             ++silent;
                             throw std::runtime_error("silent");
                         }));
    pty.send("y");
    ASSERT_TRUE(pumpUntil([&] { return silent == 1; }));
    QObject::disconnect(failing);
    pty.send("z");
    EXPECT_TRUE(
        pumpUntil([&] { return child<LineView>(window, "Memo2")->toPlainText().endsWith(u'z'); }));
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("shown")});
}

// The wait lasts its full time even when another wait is nested inside it, keeps timers running
// (more than three 10 ms ticks in 300 ms), and returns at once for zero or negative lengths.
TEST(waitDispatching, lastsItsFullTimeAndRunsEverythingThatArrivesMeanwhile) {
    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    bool nested = false;
    QTimer::singleShot(20, [&] {
        MainWindow::waitDispatching(50);
        nested = true;
    });
    QElapsedTimer clock;
    clock.start();
    MainWindow::waitDispatching(300);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_TRUE(nested);
    EXPECT_GT(ticks, 3);

    clock.restart();
    MainWindow::waitDispatching(0);
    MainWindow::waitDispatching(-5);
    EXPECT_LT(clock.elapsed(), 100);
}

} // namespace
} // namespace orv
