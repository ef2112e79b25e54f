/*
 * Mounts a tmpfs only a test sees, from a forked child that enters a mount namespace of its own,
 * and a user namespace too when not root. The child reports through one pipe, "OK" or what failed
 * with the errno text, then blocks reading a second pipe whose write end the parent keeps. The
 * parent waits for that report and keeps it as the failure when it is not "OK". The destructor
 * closes the hold end, so the child's read returns and it exits, and then reaps it. The test
 * reaches the mount through the child's root under /proc.
 */
#include "private_mount.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::test {
namespace {

// Runs in the forked child only: reports one line to `report` and returns
// whether the mount exists.
bool mountInOwnNamespace(const std::string& dir, const std::string& options, bool readOnly,
                         int report) {
    char message[256];
    // Writes what failed, with the errno text when there is one, to the report pipe, and returns
    // false so each failing step can return it.
    auto say = [&](const char* what, int error) {
        const int n = std::snprintf(message, sizeof message, "%s: %s", what,
                                    error != 0 ? std::strerror(error) : "");
        [[maybe_unused]] const ssize_t w = ::write(report, message, static_cast<size_t>(n));
        return false;
    };
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Root can make a mount namespace directly; any other user also needs a new user namespace,
    // inside which it is mapped to root.
    const int flags = uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (::unshare(flags) != 0) {
        return say("unshare of a mount namespace refused", errno);
    }
    if (uid != 0) {
        auto writeFile = [](const char* path, const char* text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                return false;
            }
            const auto len = static_cast<ssize_t>(std::strlen(text));
            const bool ok = ::write(fd, text, static_cast<size_t>(len)) == len;
            ::close(fd);
            return ok;
        };
        char map[64];
        // Maps id 0 inside to the effective id outside, one id long: uid 1000 gives "0 1000 1".
        std::snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(uid));
        if (!writeFile("/proc/self/uid_map", map)) {
            return say("cannot map the user into a user namespace", errno);
        }
        // The kernel requires setgroups to be denied before an unprivileged process writes
        // gid_map; this write's result is not checked.
        writeFile("/proc/self/setgroups", "deny");
        std::snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(gid));
        if (!writeFile("/proc/self/gid_map", map)) {
            return say("cannot map the group into a user namespace", errno);
        }
    }
    // Keep the new mount from propagating back into the namespace we came from.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return say("cannot make the mounts private", errno);
    }
    const unsigned long mountFlags =
        MS_NOSUID | MS_NODEV | (readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", mountFlags, options.c_str()) != 0) {
        return say("mounting a tmpfs refused", errno);
    }
    [[maybe_unused]] const ssize_t w = ::write(report, "OK", 2);
    return true;
}

} // namespace

PrivateTmpfs::PrivateTmpfs(const std::string& hostDir, const std::string& options, bool readOnly)
    : hostDir_(hostDir) {
    int report[2];
    int hold[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
        failure_ = "cannot create pipes";
        return;
    }
    child_ = ::fork();
    if (child_ < 0) {
        failure_ = "cannot fork";
        return;
    }
    if (child_ == 0) {
        ::close(report[0]);
        ::close(hold[1]);
        const bool mounted = mountInOwnNamespace(hostDir, options, readOnly, report[1]);
        ::close(report[1]);
        // Only after a mount does the child wait; the read returns 0 once the parent closes its
        // end, and the mount namespace ends with the child.
        if (mounted) {
            char byte;
            while (::read(hold[0], &byte, 1) > 0) {
            }
        }
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char buffer[256] = {};
    ssize_t n;
    // Blocks until the child writes its report or closes the pipe by exiting; a read interrupted
    // by a signal is retried.
    do {
        n = ::read(report[0], buffer, sizeof buffer - 1);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // A child that closed the pipe without writing gives an empty answer, which gets its own
    // message.
    const std::string answer(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    if (answer != "OK") {
        failure_ =
            answer.empty() ? std::string("the mount helper ended without an answer") : answer;
    }
}

PrivateTmpfs::~PrivateTmpfs() {
    if (hold_ >= 0) {
        ::close(hold_);
    }
    // Closing hold_ first is needed: the child waits on it, so waitpid would never return
    // otherwise.
    if (child_ > 0) {
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

QString PrivateTmpfs::folder() const {
    // The child's root shows the child's mounts: child 4321 and hostDir /tmp/x give
    // /proc/4321/root/tmp/x/.
    return QStringLiteral("/proc/%1/root%2/").arg(child_).arg(QString::fromStdString(hostDir_));
}

} // namespace orv::test
