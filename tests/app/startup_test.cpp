#include "app/cmdline.h"
#include "app/formMain.h"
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

using test::EVaCommError;
using test::RecordedMessages;

struct SwitchCase {
    QStringList arguments;
    bool debug;
};

TEST(DebugSwitch, countsWithOneLeadingDashOrSlashInAnyCase) {
    const SwitchCase cases[] = {
        {{}, false},
        {{QStringLiteral("-debug")}, true},
        {{QStringLiteral("/DEBUG")}, true},
        {{QStringLiteral("/Debug")}, true},
        {{QStringLiteral("-DeBuG")}, true},
        {{QStringLiteral("debug")}, false},
        {{QStringLiteral("--debug")}, false},
        {{QStringLiteral("//debug")}, false},
        {{QStringLiteral("-debugx")}, false},
        {{QStringLiteral("-")}, false},
        {{QStringLiteral("")}, false},
        {{QStringLiteral("-debug ")}, false},
        {{QStringLiteral("COM3"), QStringLiteral("/debug")}, true},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        EXPECT_EQ(FindCmdLineSwitch(c.arguments, u"debug"), c.debug);

        TfrmMain window(c.arguments);
        window.FormCreate();
        EXPECT_EQ(window.PageControl->tabsVisible(), c.debug);
    }
}

class StartUp : public ::testing::Test {
protected:
    QStringList devices;
    QStringList boxes; // the check boxes whose handler ran, in order
    void hookUp(TfrmMain& window) {
        window.assignDeviceName = [this](const QString& device) { devices.append(device); };
        window.lineBoxClicked = [this](QCheckBox& box) {
            boxes.append(box.objectName() + (box.isChecked() ? u'+' : u'-'));
        };
    }
};

TEST_F(StartUp, opensOnTheGraphPageWithOnlyConnectEnabled) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "with debug" : "without debug");
        TfrmMain window(debug ? QStringList{QStringLiteral("-debug")} : QStringList{});
        window.FormCreate();
        window.show();
        EXPECT_EQ(window.PageControl->currentWidget(), window.tabGraph);
        EXPECT_EQ(window.PageControl->tabBar()->isVisible(), debug);
        EXPECT_TRUE(window.BtnOpen->isEnabled());
        EXPECT_FALSE(window.BtnClose->isEnabled());
        EXPECT_FALSE(window.btnStart->isEnabled());
        EXPECT_EQ(window.btnStartTag, 0);
        EXPECT_FALSE(window.TimerLog->isActive());
        for (QLabel* panel : window.StatusBar1Panels) {
            EXPECT_TRUE(panel->text().isEmpty());
        }
    }
}

TEST_F(StartUp, selectsTheFirstListedPortAndTakesItAsDeviceTwice) {
    TfrmMain window({});
    hookUp(window);
    window.listSerialPorts = [](QComboBox& ports) {
        ports.addItems({QStringLiteral("/dev/pts/7"), QStringLiteral("/dev/pts/3"),
                        QStringLiteral("/dev/pts/7")});
    };
    window.FormCreate();
    EXPECT_EQ(window.ComboPortNum->count(), 3);
    EXPECT_EQ(window.ComboPortNum->currentIndex(), 0);
    // Once from the box's handler, once more from start-up; filling the box selects nothing.
    EXPECT_EQ(devices, QStringList({QStringLiteral("/dev/pts/7"), QStringLiteral("/dev/pts/7")}));
}

TEST_F(StartUp, withNoPortListedTheDeviceIsNotTouchedAndTheLinesAreStillHidden) {
    TfrmMain window({});
    hookUp(window);
    window.listSerialPorts = [](QComboBox&) {};
    window.FormCreate();
    EXPECT_EQ(window.ComboPortNum->currentIndex(), -1);
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_EQ(boxes, QStringList({QStringLiteral("chkMinPerc-"), QStringLiteral("chkPuller-"),
                                  QStringLiteral("chkExtruder-")}));
}

TEST_F(StartUp, hidesTheFluctuationPullerAndExtruderLinesInThatOrder) {
    TfrmMain window({});
    hookUp(window);
    for (QCheckBox* box : {window.chkCurrent, window.chkAvg, window.chkMin, window.chkMax,
                           window.chkMinPerc, window.chkPuller, window.chkExtruder}) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    window.FormCreate();
    EXPECT_EQ(boxes, QStringList({QStringLiteral("chkMinPerc-"), QStringLiteral("chkPuller-"),
                                  QStringLiteral("chkExtruder-")}));
    EXPECT_TRUE(window.chkCurrent->isChecked());
    EXPECT_TRUE(window.chkAvg->isChecked());
    EXPECT_TRUE(window.chkMin->isChecked());
    EXPECT_TRUE(window.chkMax->isChecked());
    EXPECT_FALSE(window.chkMinPerc->isChecked());
    EXPECT_FALSE(window.chkPuller->isChecked());
    EXPECT_FALSE(window.chkExtruder->isChecked());

    // After start-up a click on a box runs its handler.
    boxes.clear();
    window.chkPuller->click();
    EXPECT_EQ(boxes, QStringList({QStringLiteral("chkPuller+")}));
}

TEST_F(StartUp, aFailedPortListingShowsClassAndMessageAndStartUpGoesOn) {
    RecordedMessages messages;
    TfrmMain window({});
    hookUp(window);
    window.listSerialPorts = [](QComboBox& ports) {
        ports.addItem(QStringLiteral("/dev/pts/4"));
        throw InOutError(QStringLiteral("Invalid data type for 'Serial1'"));
    };
    window.FormCreate();
    EXPECT_EQ(messages.texts,
              QStringList({QStringLiteral("InOutError:Invalid data type for 'Serial1'")}));
    EXPECT_EQ(devices, QStringList({QStringLiteral("/dev/pts/4"), QStringLiteral("/dev/pts/4")}));
    EXPECT_FALSE(window.chkExtruder->isChecked());

    // Exceptions outside our error classes show their own class name.
    messages.texts.clear();
    TfrmMain other({});
    other.listSerialPorts = [](QComboBox&) { throw std::runtime_error("no ports"); };
    other.FormCreate();
    EXPECT_EQ(messages.texts, QStringList({QStringLiteral("std::runtime_error:no ports")}));
}

TEST_F(StartUp, aFailureAfterTheHandlerIsInstalledEndsStartUpSilently) {
    RecordedMessages messages;
    TfrmMain window({});
    hookUp(window);
    window.listSerialPorts = [](QComboBox& ports) { ports.addItem(QStringLiteral("/dev/pts/9")); };
    window.assignDeviceName = [](const QString&) {
        throw ConversionError(QStringLiteral("'x' is not a valid floating point value"));
    };
    window.FormCreate();
    window.show();
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(window.isVisible());
    // The steps before the failure ran, the ones after it did not.
    EXPECT_EQ(window.PageControl->currentWidget(), window.tabGraph);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(window.chkMinPerc->isChecked());
}

TEST_F(StartUp, aSerialErrorDuringStartUpIsShown) {
    RecordedMessages messages;
    TfrmMain window({});
    window.showErrorsOf<EVaCommError>();
    window.listSerialPorts = [](QComboBox& ports) { ports.addItem(QStringLiteral("/dev/pts/9")); };
    window.assignDeviceName = [](const QString&) {
        throw EVaCommError(QStringLiteral("Can't perform this operation while port is open"));
    };
    window.FormCreate();
    EXPECT_EQ(messages.texts,
              QStringList({QStringLiteral("Can't perform this operation while port is open")}));
}

TEST_F(StartUp, numbersUseTheDecimalPoint) {
    std::setlocale(LC_NUMERIC, "");
    TfrmMain window({});
    window.FormCreate();
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(QLocale().toString(1234567), QStringLiteral("1234567"));
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

} // namespace
} // namespace orv
