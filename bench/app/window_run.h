#pragma once
// What the window benchmarks share: the process's own CPU time and memory
// (bench/app/measure.h), a pseudo-terminal the benchmark plays the controller on,
// and the real main window connected to it, with a count of the lines it handled.

#include "app/mainwindow.h"
#include "bench/app/measure.h"
#include "telemetry/loglines.h"
#include "telemetry/telemetry.h"

#include <QByteArray>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace orv::bench {

// A pseudo-terminal: the benchmark holds the controlling side, the window opens path().
class Pty {
public:
    Pty() {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[256];
        if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0 ||
            ::ptsname_r(fd_, name, sizeof name) != 0) {
            throw std::runtime_error("cannot open a pseudo-terminal");
        }
        path_ = name;
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    // Reads and drops what the window sent, without waiting.
    void drain() const {
        char buf[4096];
        while (::read(fd_, buf, sizeof buf) > 0) {
        }
    }

private:
    int fd_ = -1;
    std::string path_;
};

// The main window as the operator leaves it: `device` first in the port box,
// connected, on its Graph page (no -debug). It counts the lines the handled
// replies brought to the log view.
class ConnectedWindow {
public:
    ConnectedWindow(const std::string& device, const QString& auditFolder)
        : window_(prepare(device)) {
        window_.initialize();
        window_.setAuditFolder(auditFolder);
        window_.setConnectWait(0);
        window_.show();
        Telemetry& telemetry = window_.telemetry();
        telemetry.afterReply = [this, original = telemetry.afterReply](bool decoded) {
            const LogLines& lines = window_.logLines();
            const qsizetype complete = lines.lineCount() - (lines.lastLineOpen() ? 1 : 0);
            handled_ += complete - counted_;
            counted_ = complete;
            const double before = steadySeconds();
            original(decoded);
            const double tookMs = (steadySeconds() - before) * 1000.0;
            longestWriteMs_ = std::max(longestWriteMs_, tookMs);
            writesOver50Ms_ += tookMs > 50.0 ? 1 : 0;
            if (lines.lineCount() == 0) {
                counted_ = 0;
            }
        };
        click("BtnOpen");
    }

    // Start Log or Stop Log.
    void clickLogButton() { click("btnStart"); }

    [[nodiscard]] MainWindow& window() noexcept { return window_; }
    // Lines handled while a log ran.
    [[nodiscard]] long long handled() const noexcept { return handled_; }
    // The longest run of the log's after-reply work (the audit file's writing, a
    // batch), and how many took more than 50 ms, since the last reset.
    [[nodiscard]] double longestWriteMs() const noexcept { return longestWriteMs_; }
    [[nodiscard]] long long writesOver50Ms() const noexcept { return writesOver50Ms_; }
    void resetWriteTimes() {
        longestWriteMs_ = 0.0;
        writesOver50Ms_ = 0;
    }

    void click(const char* name) {
        auto* button = window_.findChild<QPushButton*>(QString::fromLatin1(name));
        if (button == nullptr || !button->isEnabled()) {
            throw std::runtime_error(std::string(name) + " cannot be clicked");
        }
        button->click();
    }

private:
    static MainWindow::Options prepare(const std::string& device) {
        qputenv("ORVANTA_PORTS", QByteArray::fromStdString(device));
        return {};
    }

    MainWindow window_;
    long long handled_ = 0;
    qsizetype counted_ = 0;
    double longestWriteMs_ = 0.0;
    long long writesOver50Ms_ = 0;
};

// Lines of an audit file that read "ok D:<step k> /..." for k = 1, 2, 3, ... in
// order; `broken` gets the number of the first line that does not (0 when all do).
inline long long countSequence(const QByteArray& record, long long step, long long* broken) {
    long long k = 0;
    *broken = 0;
    qsizetype from = 0;
    while (from < record.size()) {
        const qsizetype end = record.indexOf("\r\n", from);
        if (end < 0) {
            *broken = k + 1; // a partial last line
            break;
        }
        ++k;
        const QByteArray want = "ok D:" + QByteArray::number(step * k) + " /";
        if (record.mid(from, want.size()) != want) {
            *broken = k;
            break;
        }
        from = end + 2;
    }
    return *broken != 0 ? *broken - 1 : k;
}

} // namespace orv::bench
