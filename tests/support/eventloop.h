#pragma once
// Waiting in tests while the event loop runs: for a condition, or until the
// serial component's watcher has looked at the line again (instead of sleeping
// for "nothing more happened").

#include "serial/serialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace orv::test {

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
// `done` is looked at about once a millisecond.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return done();
        }
        // About a millisecond of the event loop, woken by whatever arrives.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Waits without running the event loop (so no batch of the serial component runs)
// until `done` holds or `ms` pass; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the event loop until the watcher of `port` has looked at the line twice
// more, so that whatever reached the line before the call has been seen and its
// handlers have run. Returns at once when the port is not watching (closed, or its
// device lost). False when that took longer than `ms`.
inline bool settle(SerialPort& port, int ms = 10000) {
    const std::uint64_t target = port.watcherRounds() + 2;
    return pumpUntil(
        [&] {
            if (!port.isOpen() || port.isDeviceLost() || port.watcherRounds() >= target) {
                return true;
            }
            port.pokeWatcher();
            return false;
        },
        ms);
}

} // namespace orv::test
