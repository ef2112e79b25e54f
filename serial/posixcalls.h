#pragma once
// The system calls the POSIX backend makes, one virtual each, so that tests can
// give a pseudo-terminal modem lines, error counters and failures. Every call
// returns its result, or the negated errno on failure; no call sets or relies
// on errno.

#include <asm/termbits.h>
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

class PosixCalls {
public:
    PosixCalls() = default;
    virtual ~PosixCalls() = default;
    PosixCalls(const PosixCalls&) = delete;
    PosixCalls& operator=(const PosixCalls&) = delete;

    // open(2) of a device path.
    virtual int openDevice(const char* path, int flags);
    virtual int closeDevice(int fd);
    // flock(LOCK_EX | LOCK_NB).
    virtual int lockExclusive(int fd);
    // TIOCEXCL / TIOCNXCL.
    virtual int setExclusive(int fd, bool on);
    virtual int getLineSettings(int fd, termios2& settings);
    virtual int setLineSettings(int fd, const termios2& settings);
    // TIOCMGET / TIOCMBIS.
    virtual int getModemLines(int fd, int& lines);
    virtual int raiseModemLines(int fd, int lines);
    // TIOCGICOUNT.
    virtual int getCounters(int fd, LineCounters& counters);
    // TIOCOUTQ: bytes still waiting to go out.
    virtual int outputQueued(int fd, int& bytes);
    // TCFLSH with TCIFLUSH, TCOFLUSH or TCIOFLUSH.
    virtual int flush(int fd, int queue);
    virtual ssize_t readDevice(int fd, void* buffer, size_t size);
    virtual ssize_t writeDevice(int fd, const void* data, size_t size);
    // poll(2); with no descriptors it is a plain sleep.
    virtual int pollDevices(pollfd* fds, nfds_t count, int timeoutMs);
    // A non-blocking, close-on-exec eventfd(2) that wakes a poll; the caller owns it.
    virtual int createWakeFd();
};

} // namespace orv
