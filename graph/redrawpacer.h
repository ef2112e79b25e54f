#pragma once
// When the chart redraws while replies stream in. Appends only ask for a redraw; the
// redraw runs later from the event loop, so it always sees whole replies. Redraws stand
// at least kGap apart (at most ten a second), and a change waits at most kGap for the
// redraw that shows it. This merges the replies of a fast line into one redraw where a
// slow line still gets one redraw per reply.

#include <chrono>
#include <optional>

namespace orv::chart {

class RedrawPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kGap{100};

    // A change at `now` wants to be drawn. Returns how long to wait before the redraw,
    // or nothing when a redraw is already due: the change goes with that one.
    [[nodiscard]] std::optional<Clock::duration> request(Clock::time_point now);
    // The due redraw ran at `now`.
    void drawn(Clock::time_point now);
    // The due redraw found nothing left to draw (something drew it meanwhile).
    void skipped() noexcept { due_ = false; }
    [[nodiscard]] bool due() const noexcept { return due_; }

private:
    std::optional<Clock::time_point> last_;
    bool due_ = false;
};

} // namespace orv::chart
