#pragma once
// Waiting in tests until the serial component's watcher has looked at the line
// again, instead of sleeping for "nothing more happened". For tests that link
// the serial library.

#include "serial/serialport.h"
#include "tests/support/eventloop.h"

namespace orv::test {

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
