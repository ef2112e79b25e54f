#include "graph/redrawpacer.h"

namespace orv::chart {

std::optional<RedrawPacer::Clock::duration> RedrawPacer::request(Clock::time_point now) {
    if (due_) {
        return std::nullopt;
    }
    due_ = true;
    if (!last_ || now - *last_ >= kGap) {
        return Clock::duration::zero();
    }
    return kGap - (now - *last_);
}

void RedrawPacer::drawn(Clock::time_point now) {
    last_ = now;
    due_ = false;
}

} // namespace orv::chart
