/*
 * Tests the guard that wraps Qt slot handlers: an exception leaving a guarded handler ends only
 * that handler and is passed to the application's error sink. With a MainWindow initialized,
 * errors of the types it was told to show appear as messages, derived types included, while the
 * other cases are swallowed. Before the window exists, and again after it is destroyed, the error
 * is shown. A sink that throws is dropped, and a guarded handler receives only the signal
 * arguments its lambda takes.
 */
#include "base/guard.h"
#include "app/mainwindow.h"
#include "support.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace orv {
namespace {

using test::RecordedMessages;
using test::SerialPortError;
using test::SerialWriteError;

// A button of the window whose click handler throws what the test asks for.
class ThrowingButton {
public:
    // The counters bracket the throw: a failing handler leaves started at 1 and finished at 0,
    // while one that runs through raises both to 1.
    explicit ThrowingButton(QWidget* parent) : button_(new QPushButton(parent)) {
        QObject::connect(button_, &QPushButton::clicked, button_, guarded([this] {
                             ++started;
                             if (throwIt) {
                                 throwIt();
                             }
                             ++finished;
                         }));
    }
    void click() { QTest::mouseClick(button_, Qt::LeftButton); }

    std::function<void()> throwIt;
    int started = 0;
    int finished = 0;

private:
    QPushButton* button_;
};

struct ErrorCase {
    const char* name;
    std::function<void()> throwIt;
    QStringList shown;
};

TEST(onUnhandledError, showsTheSerialComponentsErrorsAndSwallowsAllOthers) {
    RecordedMessages messages;
    MainWindow window({});
    // Only SerialPortError and classes derived from it are to be shown; the file, range,
    // standard-library, out-of-memory and non-class cases below must all stay silent.
    window.showErrorsOf<SerialPortError>();
    window.initialize();
    window.show();
    ThrowingButton button(child<QWidget>(window, "cxGroupBox"));

    const ErrorCase cases[] = {
        {"serial error",
         [] { throw SerialPortError(QStringLiteral("Specified device not found (COM3).")); },
         {QStringLiteral("Specified device not found (COM3).")}},
        {"class derived from the serial error",
         [] { throw SerialWriteError(QStringLiteral("Write error (5), Input/output error")); },
         {QStringLiteral("Write error (5), Input/output error")}},
        {"conversion error",
         [] { throw ConversionError(QStringLiteral("'1,5' is not a valid floating point value")); },
         {}},
        {"file error", [] { throw InOutError(QStringLiteral("I/O error 28")); }, {}},
        {"range error",
         [] { throw RangeError(QStringLiteral("List index out of bounds (3)")); },
         {}},
        {"standard exception", [] { throw std::runtime_error("boom"); }, {}},
        {"out of memory", [] { throw std::bad_alloc(); }, {}},
        {"not an exception class", [] { throw 42; }, {}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.texts.clear();
        // Counters and messages are reset for each case, so every expectation sees only this
        // click.
        button.started = button.finished = 0;
        button.throwIt = c.throwIt;
        button.click();
        EXPECT_EQ(messages.texts, c.shown);
        // The failed handler ends at the point of failure; the program goes on.
        EXPECT_EQ(button.started, 1);
        EXPECT_EQ(button.finished, 0);
    }
    // With no throw set, the same button runs through, which shows the earlier failures left it
    // working.
    button.throwIt = nullptr;
    button.click();
    EXPECT_EQ(button.finished, 1);
}

TEST(onUnhandledError, timerTicksGoThroughTheSameGuard) {
    RecordedMessages messages;
    MainWindow window({});
    window.showErrorsOf<SerialPortError>();
    window.initialize();
    QTimer timer;
    timer.setSingleShot(true);
    // A timer's timeout goes through guarded() just like a click does, so its serial error is
    // shown once the event loop runs the zero-delay tick.
    QObject::connect(&timer, &QTimer::timeout, &timer, guarded([] {
        throw SerialPortError(QStringLiteral("Error reading modem state (5), x"));
    }));
    timer.start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.texts.isEmpty(); }, 5000));
    EXPECT_EQ(messages.texts, QStringList({QStringLiteral("Error reading modem state (5), x")}));
}

TEST(onUnhandledError, untilTheWindowInstallsItEveryErrorIsShownAndAfterwardsAgain) {
    RecordedMessages messages;
    const auto fail = guarded([] { throw ConversionError(QStringLiteral("not a number")); });
    fail();
    EXPECT_EQ(messages.texts, QStringList({QStringLiteral("not a number")}));
    {
        MainWindow window({});
        window.initialize();
        // Initializing the window took over the sink: a ConversionError is not among the types it
        // shows, so it is now swallowed.
        messages.texts.clear();
        fail();
        EXPECT_TRUE(messages.texts.isEmpty());
    }
    // The window is gone: its handler must not be called any more.
    fail();
    EXPECT_EQ(messages.texts, QStringList({QStringLiteral("not a number")}));
}

TEST(onUnhandledError, aHandlerThatFailsItselfIsDropped) {
    // The test sink throws from inside the error handling, yet fail() must still return normally;
    // the previous sink is put back afterwards so later tests are unaffected.
    const ErrorSink previous = setApplicationErrorSink(
        [](const std::exception_ptr&) { throw std::runtime_error("again"); });
    const auto fail = guarded([] { throw std::runtime_error("first"); });
    EXPECT_NO_THROW(fail());
    setApplicationErrorSink(previous);
}

TEST(Guard, passesOnlyTheArgumentsTheHandlerTakes) {
    QCheckBox box;
    bool seen = false;
    int calls = 0;
    // Two handlers are connected to the same toggled signal, one taking the bool and one taking
    // nothing, and both must be called.
    QObject::connect(&box, &QCheckBox::toggled, &box, guarded([&](bool on) { seen = on; }));
    QObject::connect(&box, &QCheckBox::toggled, &box, guarded([&] { ++calls; }));
    box.setChecked(true);
    EXPECT_TRUE(seen);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace orv
