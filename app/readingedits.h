#pragma once
// The ten reading fields of the Log page as the decoder sees them. A field takes its
// text at once (the decoder reads it back), and the edits show the texts together
// once the reply is decoded, at the chart's pace: at most ten times a second while
// replies stream in, never later than a tenth of a second after a reply, and never
// half a reply. An edit is only given a text it does not already show, and one the
// operator cannot see (its page is behind another in a shown window) takes its text
// when it comes into sight.

#include "graph/redrawpacer.h"
#include "telemetry/readings.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <bitset>

namespace orv {

class ReadingEdits final : public QObject, public ReadingFields {
public:
    // One edit per field, in the order of orv::Reading. The edits belong to the window.
    explicit ReadingEdits(const std::array<QLineEdit*, kReadingCount>& edits);

    void setText(Reading field, const QString& text) override;
    // The text about to be shown, or what the edit shows.
    [[nodiscard]] QString text(Reading field) const override;
    // Shows what is waiting now, in the edits in sight.
    void showPending();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QPointer<QLineEdit>, kReadingCount> edits_;
    std::array<QString, kReadingCount> texts_;
    std::bitset<kReadingCount> pending_;
    chart::RedrawPacer pacer_;
    QTimer timer_;
};

} // namespace orv
