/*
 * Paces redraws: RedrawPacer decides how long a request waits, and PacedRedraw turns that wait
 * into a single-shot timer whose timeout runs the redraw.
 */
#include "graph/redrawpacer.h"

#include "base/guard.h"

namespace orv::chart {

std::optional<RedrawPacer::Clock::duration> RedrawPacer::request(Clock::time_point now) {
    if (due_) {
        return std::nullopt;
    }
    due_ = true;
    // With the last redraw at 0 ms, a request at 30 ms waits 70 ms; one at 150 ms, or one before
    // any redraw, runs at once.
    if (!last_ || now - *last_ >= kGap) {
        return Clock::duration::zero();
    }
    return kGap - (now - *last_);
}

void RedrawPacer::drawn(Clock::time_point now) {
    last_ = now;
    due_ = false;
}

PacedRedraw::PacedRedraw(std::function<void()> redraw) : redraw_(std::move(redraw)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, guarded([this] { run(); }));
}

void PacedRedraw::request() {
    pending_ = true;
    if (const auto wait = pacer_.request(RedrawPacer::Clock::now())) {
        timer_.start(std::chrono::ceil<std::chrono::milliseconds>(*wait));
    }
}

void PacedRedraw::run() {
    if (!pending_) {
        pacer_.skipped(); // drawn meanwhile
        return;
    }
    pacer_.drawn(RedrawPacer::Clock::now());
    redraw_();
}

} // namespace orv::chart
