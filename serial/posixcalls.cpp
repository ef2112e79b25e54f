/*
 * Wraps each system call the POSIX backend needs in a method that hands back the call's return
 * value, or the negated errno when it fails, so callers test for a negative result instead of
 * reading errno later. Each method makes exactly one open, close, flock, ioctl, read, write, poll
 * or eventfd call and keeps no state between calls.
 */
#include "serial/posixcalls.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orv {
namespace {

// errno is read at once, before anything else can change it; an open that fails with ENOENT
// returns -ENOENT.
int result(int r) {
    return r < 0 ? -errno : r;
}
// The ssize_t overload keeps the full width of read and write byte counts.
ssize_t result(ssize_t r) {
    return r < 0 ? -errno : r;
}

} // namespace

int PosixCalls::openDevice(const char* path, int flags) {
    return result(::open(path, flags));
}

int PosixCalls::closeDevice(int fd) {
    return result(::close(fd));
}

int PosixCalls::lockExclusive(int fd) {
    return result(::flock(fd, LOCK_EX | LOCK_NB));
}

int PosixCalls::setExclusive(int fd, bool on) {
    return result(::ioctl(fd, on ? TIOCEXCL : TIOCNXCL));
}

int PosixCalls::getLineSettings(int fd, termios2& settings) {
    return result(::ioctl(fd, TCGETS2, &settings));
}

int PosixCalls::setLineSettings(int fd, const termios2& settings) {
    return result(::ioctl(fd, TCSETS2, &settings));
}

int PosixCalls::getModemLines(int fd, int& lines) {
    return result(::ioctl(fd, TIOCMGET, &lines));
}

int PosixCalls::raiseModemLines(int fd, int lines) {
    return result(::ioctl(fd, TIOCMBIS, &lines));
}

int PosixCalls::getCounters(int fd, LineCounters& counters) {
    serial_icounter_struct c{};
    const int r = result(::ioctl(fd, TIOCGICOUNT, &c));
    // The caller's totals are overwritten only on success, so a failed call leaves the earlier
    // values in place.
    if (r >= 0) {
        counters = {c.cts, c.dsr, c.rng, c.dcd, c.frame, c.overrun, c.parity, c.brk, c.buf_overrun};
    }
    return r;
}

int PosixCalls::outputQueued(int fd, int& bytes) {
    return result(::ioctl(fd, TIOCOUTQ, &bytes));
}

int PosixCalls::flush(int fd, int queue) {
    // TCFLSH takes the queue selector as the argument value itself, not as a pointer.
    return result(::ioctl(fd, TCFLSH, queue));
}

ssize_t PosixCalls::readDevice(int fd, void* buffer, size_t size) {
    return result(::read(fd, buffer, size));
}

ssize_t PosixCalls::writeDevice(int fd, const void* data, size_t size) {
    return result(::write(fd, data, size));
}

int PosixCalls::pollDevices(pollfd* fds, nfds_t count, int timeoutMs) {
    return result(::poll(fds, count, timeoutMs));
}

int PosixCalls::createWakeFd() {
    // The counter starts at zero, and being non-blocking, reading it empty never stalls.
    return result(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

} // namespace orv
