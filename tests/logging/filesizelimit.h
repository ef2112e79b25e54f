#pragma once
// Makes writes fail as on a full disk: files this process writes may grow no
// further than a given size (RLIMIT_FSIZE; a write beyond fails with EFBIG) until
// the limit is lifted. The Windows tests under wine have the Debian side set it on
// their process (prlimit), which the test's wine wrapper names in ORVANTA_UNIX_PID.

#include "tests/support/hostprogram.h"

#include <QtGlobal>
#include <memory>
#include <string>

namespace orv::test {

class FileSizeLimit {
public:
    FileSizeLimit() = default;
    // Lifts a limit still set.
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Sets the limit; empty when it is set, else why it is not.
    [[nodiscard]] std::string set(qint64 bytes);
    // Back to the limit there was before set().
    void lift();

private:
    bool set_ = false;
    // How the limit is lifted, made ready while files can still be written.
    std::unique_ptr<HostProgram> lift_;
};

} // namespace orv::test
