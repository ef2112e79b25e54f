#include "app/readingedits.h"

#include <QEvent>
#include <chrono>

namespace orv {
namespace {

// Out of the operator's sight: hidden in a window that is shown. In a window that is
// not shown (started hidden, or offscreen) the edits follow as always.
bool outOfSight(const QLineEdit& edit) {
    return !edit.isVisible() && edit.window()->isVisible();
}

} // namespace

ReadingEdits::ReadingEdits(const std::array<QLineEdit*, kReadingCount>& edits) {
    for (int i = 0; i < kReadingCount; ++i) {
        edits_[i] = edits[i];
        texts_[i] = edits[i] != nullptr ? edits[i]->text() : QString();
        if (edits[i] != nullptr) {
            edits[i]->installEventFilter(this);
        }
    }
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ReadingEdits::showPending);
}

void ReadingEdits::setText(Reading field, const QString& text) {
    const auto i = static_cast<std::size_t>(field);
    texts_[i] = text;
    pending_.set(i);
    if (const auto wait = pacer_.request(chart::RedrawPacer::Clock::now())) {
        // Never at once: the rest of the reply is still being decoded.
        timer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(*wait));
    }
}

QString ReadingEdits::text(Reading field) const {
    const auto i = static_cast<std::size_t>(field);
    const QLineEdit* edit = edits_[i];
    // Shown: what the edit holds, also when the operator typed it.
    return pending_.test(i) || edit == nullptr ? texts_[i] : edit->text();
}

void ReadingEdits::showPending() {
    timer_.stop();
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        QLineEdit* edit = edits_[i];
        if (!pending_.test(i)) {
            continue;
        }
        if (edit != nullptr && outOfSight(*edit)) {
            continue; // waits for its Show event
        }
        if (edit != nullptr && edit->text() != texts_[i]) {
            edit->setText(texts_[i]);
        }
        pending_.reset(i);
    }
    pacer_.drawn(chart::RedrawPacer::Clock::now());
}

bool ReadingEdits::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && pending_.any() && !pacer_.due()) {
        showPending();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orv
