#include "filesizelimit.h"

#include <csignal>
#include <sys/resource.h>

namespace orv::test {
namespace {
rlimit gSaved{};
} // namespace

FileSizeLimit::~FileSizeLimit() {
    lift();
}

std::string FileSizeLimit::set(qint64 bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &gSaved) != 0) {
        return "getrlimit failed";
    }
    // A write beyond the limit fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = gSaved;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return "setrlimit failed";
    }
    set_ = true;
    return {};
}

void FileSizeLimit::lift() {
    if (set_) {
        ::setrlimit(RLIMIT_FSIZE, &gSaved);
        std::signal(SIGXFSZ, SIG_DFL);
        set_ = false;
    }
}

} // namespace orv::test
