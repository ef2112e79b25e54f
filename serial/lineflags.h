#pragma once
// The modem input lines and the communication-error flags, as every backend
// reports them and the port hands them on.

namespace orv {

// Modem input lines, as bits of one int.
enum ModemLine : int {
    kCtsLine = 0x1,
    kDsrLine = 0x2,
    kRingLine = 0x4,
    kCarrierDetectLine = 0x8, // receive line signal detect
};

// Communication-error flags, as bits of one int. The values are Windows' own
// (CE_*), so a Win32 backend passes them on as ClearCommError reports them.
enum LineError : int {
    kInputOverflowError = 0x0001, // the input queue was full
    kOverrunError = 0x0002,       // a character was lost in the hardware
    kParityError = 0x0004,
    kFramingError = 0x0008,
    kBreakError = 0x0010,
    kOutputFullError = 0x0100,          // the output queue was full
    kParallelTimeoutError = 0x0200,     // parallel devices only
    kIoError = 0x0400,                  // the device failed or vanished
    kParallelNotSelectedError = 0x0800, // parallel devices only
    kParallelFaultError = 0x1000,       // parallel devices only: the device signalled a fault
    kModeError = 0x8000,                // the device refused the requested mode
};

} // namespace orv
