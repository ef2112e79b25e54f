/*
 * On Windows the private tmpfs always reports why it cannot mount, so tests that need it skip; the
 * two helpers give this platform's answers about permissions and a missing folder.
 */
#include "private_mount.h"

#include <windows.h>

namespace orv::test {

bool permissionsStopWrites() {
    return false;
}

int noSuchFolderError() {
    return ERROR_PATH_NOT_FOUND;
}

PrivateTmpfs::PrivateTmpfs(const std::string& hostDir, const std::string&, bool)
    : hostDir_(hostDir),
      failure_("a Windows program under wine has no private mount: wine's server opens its "
               "files, outside any namespace of the test's") {}

PrivateTmpfs::~PrivateTmpfs() = default;

QString PrivateTmpfs::folder() const {
    return {};
}

} // namespace orv::test
