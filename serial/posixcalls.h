#pragma once
// The operating-system calls of the serial component, behind one narrow seam so
// that tests can drive modem lines, line errors, breaks and stalled writes.
// Every call returns its result, or the negated errno on failure; no call sets
// or relies on errno.

#include <asm/termbits.h>
#include <memory>
#include <poll.h>
#include <sys/types.h>

namespace orv {

// Modem-line bits as the system reports them.
inline constexpr int kLineDtr = 0x002;
inline constexpr int kLineRts = 0x004;
inline constexpr int kLineCts = 0x020;
inline constexpr int kLineCd = 0x040;
inline constexpr int kLineRing = 0x080;
inline constexpr int kLineDsr = 0x100;

// Running totals the driver keeps of modem-line transitions and line errors.
struct LineCounters {
    int cts = 0;
    int dsr = 0;
    int rng = 0;
    int dcd = 0;
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
    int bufOverrun = 0;
};

class SerialOs {
public:
    virtual ~SerialOs() = default;

    // open(2) of a device path.
    virtual int openDevice(const char* path, int flags) = 0;
    virtual int closeDevice(int fd) = 0;
    // flock(LOCK_EX | LOCK_NB).
    virtual int lockExclusive(int fd) = 0;
    // TIOCEXCL / TIOCNXCL.
    virtual int setExclusive(int fd, bool on) = 0;
    virtual int getLineSettings(int fd, termios2& settings) = 0;
    virtual int setLineSettings(int fd, const termios2& settings) = 0;
    // TIOCMGET / TIOCMBIS.
    virtual int getModemLines(int fd, int& lines) = 0;
    virtual int raiseModemLines(int fd, int lines) = 0;
    // TIOCGICOUNT.
    virtual int getCounters(int fd, LineCounters& counters) = 0;
    // TIOCOUTQ: bytes still waiting to go out.
    virtual int outputQueued(int fd, int& bytes) = 0;
    // TCFLSH with TCIFLUSH, TCOFLUSH or TCIOFLUSH.
    virtual int flush(int fd, int queue) = 0;
    virtual ssize_t readDevice(int fd, void* buffer, size_t size) = 0;
    virtual ssize_t writeDevice(int fd, const void* data, size_t size) = 0;
    // poll(2); with no descriptors it is a plain sleep.
    virtual int pollDevices(pollfd* fds, nfds_t count, int timeoutMs) = 0;
    // A non-blocking, close-on-exec eventfd(2) that wakes a poll; the caller owns it.
    virtual int createWakeFd() = 0;
};

// The calls of the running system.
class PosixSerialOs : public SerialOs {
public:
    int openDevice(const char* path, int flags) override;
    int closeDevice(int fd) override;
    int lockExclusive(int fd) override;
    int setExclusive(int fd, bool on) override;
    int getLineSettings(int fd, termios2& settings) override;
    int setLineSettings(int fd, const termios2& settings) override;
    int getModemLines(int fd, int& lines) override;
    int raiseModemLines(int fd, int lines) override;
    int getCounters(int fd, LineCounters& counters) override;
    int outputQueued(int fd, int& bytes) override;
    int flush(int fd, int queue) override;
    ssize_t readDevice(int fd, void* buffer, size_t size) override;
    ssize_t writeDevice(int fd, const void* data, size_t size) override;
    int pollDevices(pollfd* fds, nfds_t count, int timeoutMs) override;
    int createWakeFd() override;
};

[[nodiscard]] std::shared_ptr<SerialOs> systemSerialOs();

} // namespace orv
