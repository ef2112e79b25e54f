#pragma once
// A main window that writes its audit files into a fresh scratch folder, and
// helpers to read them back.

#include "app/mainwindow.h"
#include "serial/serialport.h"
#include "support.h"
#include "tests/support/scratch.h"
#include "textview/lineview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace orv::test {

// The lines of a multi-line view equal to `line`.
inline int countLines(const LineView& view, const QString& line) {
    int n = 0;
    for (qsizetype i = 0; i < view.lines().lineCount(); ++i) {
        n += view.lines().line(i) == line ? 1 : 0;
    }
    return n;
}

inline std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class LogWindowFixture : public ::testing::Test {
protected:
    LogWindowFixture() : folder(freshFolder()), window({.debug = true}) {
        window.initialize();
        window.setAuditFolder(folder);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Opens the serial component on `device` (creating it if the window has none)
    // and enables Start Log, as Connect leaves things.
    SerialPort& connectTo(const QString& device) {
        SerialPort& comm = serial(device);
        comm.open();
        child<QPushButton>(window, "btnStart")->setEnabled(true);
        return comm;
    }

    // The window's serial component (created when the window has none), closed,
    // set to `device`.
    SerialPort& serial(const QString& device) {
        SerialPort* comm = window.serialPort();
        if (comm == nullptr) {
            comm = new SerialPort(&window);
        }
        comm->setClosePause(std::chrono::milliseconds(0));
        comm->setDeviceName(device);
        return *comm;
    }

    // Start Log (or Stop Log) by a click on the button.
    void clickStart() {
        child<QPushButton>(window, "btnStart")->setEnabled(true);
        QTest::mouseClick(child<QPushButton>(window, "btnStart"), Qt::LeftButton);
    }

    [[nodiscard]] QStringList auditFiles() const {
        return QDir(folder).entryList({QStringLiteral("Audit_*.txt")}, QDir::Files, QDir::Name);
    }

    [[nodiscard]] bool logging() const { return window.isLogging(); }

    RecordedMessages messages;
    QString folder;
    MainWindow window;
};

} // namespace orv::test
