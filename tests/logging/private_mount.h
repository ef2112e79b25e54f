#pragma once
// A tmpfs that only this test sees: a helper child process mounts it in a mount
// namespace of its own (a user namespace too when not root), and the test
// reaches it through /proc/<child>/root. The mount goes away with the child.

#include <QString>
#include <string>
#include <sys/types.h>

namespace orv::test {

class PrivateTmpfs {
public:
    // Mounts a tmpfs with `options` (such as "size=256k") over the existing
    // absolute folder `hostDir`, read-only when asked.
    PrivateTmpfs(const std::string& hostDir, const std::string& options, bool readOnly);
    ~PrivateTmpfs();
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    // Empty when mounted; otherwise why it could not be (for a skip message).
    [[nodiscard]] const std::string& failure() const { return failure_; }
    // The mounted folder as this process reaches it, with a trailing "/".
    [[nodiscard]] QString folder() const;

private:
    std::string hostDir_;
    std::string failure_;
    pid_t child_ = -1;
    int hold_ = -1; // closing it lets the child end
};

} // namespace orv::test
