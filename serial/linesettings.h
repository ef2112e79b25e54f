#pragma once
// The line settings a port is opened with, as a plain value: every field is
// applied at each open and nothing of the device's earlier settings stays in
// force. What the device's driver cannot do, a backend does in software.

#include <chrono>

namespace orv {

enum class Parity { None, Odd, Even };
enum class StopBits { One, Two };

struct LineSettings {
    int baudRate = 256000;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    // Received bytes are checked for parity errors (without effect while no parity bit is used).
    bool checkParity = true;
    // Received NUL bytes are discarded; their arrival is still reported as the event character.
    bool stripNul = true;
    // Output is held while CTS, or DSR, is off.
    bool ctsOutputFlow = true;
    bool dsrOutputFlow = true;
    // Bytes received while DSR is off are discarded.
    bool dsrSensitive = true;
    // DTR and RTS are on while the port is open.
    bool dtrOn = true;
    bool rtsOn = true;
    // No XON/XOFF flow control either way; the characters are still written to the device.
    bool xonXoffOutput = false;
    bool xonXoffInput = false;
    char xonChar = 17;
    char xoffChar = 19;
    int xonLimit = 1024;
    int xoffLimit = 1024;
    // The event character; a byte received in error is not replaced (no error character).
    char eventChar = 0;
    // Queue sizes asked of the driver. The port holds at most inputQueueSize received
    // bytes that were not read yet, and reports the queue 80 % full.
    int inputQueueSize = 8096;
    int outputQueueSize = 2048;
    // The longest a write waits for every byte to leave the line.
    std::chrono::milliseconds writeTimeout{1000};

    bool operator==(const LineSettings&) const = default;
};

} // namespace orv
