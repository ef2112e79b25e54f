/*
 * Tests what MainWindow::initialize does to a new window: the page and buttons it opens with, how
 * it fills the port box and passes the selected port to assignDeviceName, which graph line boxes
 * it unchecks, how failures during start-up are reported, and the numeric locale it leaves behind.
 * Each test replaces the window's hooks (listSerialPorts, assignDeviceName, lineBoxToggled) before
 * calling initialize, so the hooks' own code never runs. A RecordedMessages object collects
 * message-box texts while it lives, so tests can compare them.
 */
#include "app/mainwindow.h"
#include "support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <clocale>
#include <gtest/gtest.h>
#include <stdexcept>

namespace orv {
namespace {

using test::RecordedMessages;
using test::SerialPortError;

// Records, in call order, what the window passes to two of its hooks, so tests compare whole
// sequences and not just counts.
class StartUp : public ::testing::Test {
protected:
    // Every name passed to assignDeviceName, duplicates kept, so a repeated call shows up.
    QStringList devices;
    QStringList boxes; // the check boxes whose handler ran, in order
    // Must run before initialize, because the tests expect calls made during start-up to be
    // recorded.
    void hookUp(MainWindow& window) {
        window.assignDeviceName = [this](const QString& device) { devices.append(device); };
        window.lineBoxToggled = [this](const LineBox& box, bool checked) {
            // Each entry is the box's name plus '+' when it ends checked or '-' when unchecked,
            // for example "chkPuller-".
            boxes.append(QString::fromLatin1(box.name) + (checked ? u'+' : u'-'));
        };
    }
};

TEST_F(StartUp, opensOnTheGraphPageWithOnlyConnectEnabled) {
    // The same checks run with and without debug; only the tab bar's visibility is expected to
    // differ.
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "with debug" : "without debug");
        MainWindow window({.debug = debug});
        window.initialize();
        window.show();
        EXPECT_EQ(child<PageTabs>(window, "PageControl")->currentWidget(),
                  child<QWidget>(window, "tabGraph"));
        EXPECT_EQ(child<PageTabs>(window, "PageControl")->tabBar()->isVisible(), debug);
        EXPECT_TRUE(child<QPushButton>(window, "BtnOpen")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(window, "BtnClose")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(window, "btnStart")->isEnabled());
        EXPECT_FALSE(window.isLogging());
        EXPECT_FALSE(child<QTimer>(window, "TimerLog")->isActive());
        // All six status panels start with no text.
        for (QLabel* panel : statusPanels(window)) {
            EXPECT_TRUE(panel->text().isEmpty());
        }
    }
}

TEST_F(StartUp, selectsTheFirstListedPortAndTakesItAsDeviceTwice) {
    MainWindow window({});
    hookUp(window);
    window.listSerialPorts = [](QComboBox& ports) {
        // The list repeats /dev/pts/7, and the count of 3 shows the box keeps duplicates instead
        // of merging them.
        ports.addItems({QStringLiteral("/dev/pts/7"), QStringLiteral("/dev/pts/3"),
                        QStringLiteral("/dev/pts/7")});
    };
    window.initialize();
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->count(), 3);
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->currentIndex(), 0);
    // Once from the box's handler, once more from start-up; filling the box selects nothing.
    EXPECT_EQ(devices, QStringList({QStringLiteral("/dev/pts/7"), QStringLiteral("/dev/pts/7")}));
}

TEST_F(StartUp, withNoPortListedTheDeviceIsNotTouchedAndTheLinesAreStillHidden) {
    MainWindow window({});
    hookUp(window);
    // A listing that adds nothing leaves the box with no current item, index -1.
    window.listSerialPorts = [](QComboBox&) {};
    window.initialize();
    EXPECT_EQ(child<QComboBox>(window, "ComboPortNum")->currentIndex(), -1);
    // With nothing selected, assignDeviceName is never called, yet the later step that unchecks
    // the line boxes still runs.
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_EQ(boxes, QStringList({QStringLiteral("chkMinPerc-"), QStringLiteral("chkPuller-"),
                                  QStringLiteral("chkExtruder-")}));
}

TEST_F(StartUp, hidesTheFluctuationPullerAndExtruderLinesInThatOrder) {
    MainWindow window({});
    hookUp(window);
    for (QCheckBox* box :
         {child<QCheckBox>(window, "chkCurrent"), child<QCheckBox>(window, "chkAvg"),
          child<QCheckBox>(window, "chkMin"), child<QCheckBox>(window, "chkMax"),
          child<QCheckBox>(window, "chkMinPerc"), child<QCheckBox>(window, "chkPuller"),
          child<QCheckBox>(window, "chkExtruder")}) {
        // Every box is checked before start-up, so any unchecked box afterwards was changed by
        // initialize.
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    window.initialize();
    // Only the three boxes are unchecked, in this order; the four width boxes stay checked and
    // raise no toggle.
    EXPECT_EQ(boxes, QStringList({QStringLiteral("chkMinPerc-"), QStringLiteral("chkPuller-"),
                                  QStringLiteral("chkExtruder-")}));
    EXPECT_TRUE(child<QCheckBox>(window, "chkCurrent")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(window, "chkAvg")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(window, "chkMin")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(window, "chkMax")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(window, "chkMinPerc")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(window, "chkPuller")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(window, "chkExtruder")->isChecked());

    // After start-up a click on a box runs its handler.
    boxes.clear();
    // The box was unchecked, so the click checks it and the handler reports '+'.
    child<QCheckBox>(window, "chkPuller")->click();
    EXPECT_EQ(boxes, QStringList({QStringLiteral("chkPuller+")}));
}

TEST_F(StartUp, aFailedPortListingShowsClassAndMessageAndStartUpGoesOn) {
    RecordedMessages messages;
    MainWindow window({});
    hookUp(window);
    window.listSerialPorts = [](QComboBox& ports) {
        ports.addItem(QStringLiteral("/dev/pts/4"));
        // The item added before the throw stays in the box, so start-up goes on with /dev/pts/4
        // selected.
        throw InOutError(QStringLiteral("Invalid data type for 'Serial1'"));
    };
    window.initialize();
    // The shown text is the error's class name, a colon, then its message.
    EXPECT_EQ(messages.texts,
              QStringList({QStringLiteral("InOutError:Invalid data type for 'Serial1'")}));
    // Both device assignments still happen after the failed listing.
    EXPECT_EQ(devices, QStringList({QStringLiteral("/dev/pts/4"), QStringLiteral("/dev/pts/4")}));
    EXPECT_FALSE(child<QCheckBox>(window, "chkExtruder")->isChecked());

    // Exceptions outside our error classes show their own class name.
    messages.texts.clear();
    // A second window without hookUp, to check how an exception that is not one of the program's
    // error classes is named.
    MainWindow other({});
    other.listSerialPorts = [](QComboBox&) { throw std::runtime_error("no ports"); };
    other.initialize();
    EXPECT_EQ(messages.texts, QStringList({QStringLiteral("std::runtime_error:no ports")}));
}

TEST_F(StartUp, aFailureAfterTheHandlerIsInstalledEndsStartUpSilently) {
    RecordedMessages messages;
    MainWindow window({});
    hookUp(window);
    window.listSerialPorts = [](QComboBox& ports) { ports.addItem(QStringLiteral("/dev/pts/9")); };
    // Replaces the recorder installed by hookUp, so devices stays empty and the failure happens on
    // the first assignment.
    window.assignDeviceName = [](const QString&) {
        throw ConversionError(QStringLiteral("'x' is not a valid floating point value"));
    };
    window.initialize();
    window.show();
    // Unlike the listing failure, this ConversionError shows no message, and the window can still
    // be shown.
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(window.isVisible());
    // The steps before the failure ran, the ones after it did not.
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->currentWidget(),
              child<QWidget>(window, "tabGraph"));
    // No line box handler ran and chkMinPerc is still checked, so the step that unchecks the boxes
    // was skipped.
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(child<QCheckBox>(window, "chkMinPerc")->isChecked());
}

TEST_F(StartUp, aSerialErrorDuringStartUpIsShown) {
    RecordedMessages messages;
    MainWindow window({});
    // Registering SerialPortError makes its failures at this point visible; the shown text is only
    // the message, with no class-name prefix.
    window.showErrorsOf<SerialPortError>();
    window.listSerialPorts = [](QComboBox& ports) { ports.addItem(QStringLiteral("/dev/pts/9")); };
    window.assignDeviceName = [](const QString&) {
        throw SerialPortError(QStringLiteral("Can't perform this operation while port is open"));
    };
    window.initialize();
    EXPECT_EQ(messages.texts,
              QStringList({QStringLiteral("Can't perform this operation while port is open")}));
}

TEST_F(StartUp, numbersUseTheDecimalPoint) {
    // Takes the numeric locale from the environment, which may use a comma; after initialize, Qt's
    // default locale and the C library must both format with '.', and 1234567 must get no group
    // separators.
    std::setlocale(LC_NUMERIC, "");
    MainWindow window({});
    window.initialize();
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(QLocale().toString(1234567), QStringLiteral("1234567"));
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

} // namespace
} // namespace orv
