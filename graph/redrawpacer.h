#pragma once
// When the chart redraws while replies stream in. Appends only ask for a redraw; the
// redraw runs later from the event loop, so it always sees whole replies. Redraws stand
// at least kGap apart (at most ten a second), and a change waits at most kGap for the
// redraw that shows it. This merges the replies of a fast line into one redraw where a
// slow line still gets one redraw per reply.

#include <QTimer>

#include <chrono>
#include <functional>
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

// Runs a redraw from the event loop at the pace above, through the exception guard.
class PacedRedraw {
public:
    explicit PacedRedraw(std::function<void()> redraw);

    // A change wants to be drawn.
    void request();
    // Every change was drawn just now, outside the pace: the due redraw has nothing to do.
    void drawnNow() noexcept { pending_ = false; }

private:
    void run();

    std::function<void()> redraw_;
    RedrawPacer pacer_;
    QTimer timer_;
    bool pending_ = false; // a change waits to be drawn
};

} // namespace orv::chart
