#pragma once
// The chart's floating legend, which the operator drags with the left button.
//
// Per shown line an 80 px sample of its stroke and its caption, inside a thin frame,
// standing wherever it was dragged.

#include <qcustomplot.h>

#include <QFont>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

namespace orv {

class ChartLegend : public QCPLayerable {
public:
    struct Entry {
        QString caption;
        QPen pen;
        bool banded = false; // the sample's lower half shows the band's hatch
    };

    static constexpr int kPadding = 8;
    static constexpr int kSample = 80;
    static constexpr int kGap = 4;
    static constexpr int kSpacing = 3;

    // Lies on the plot's "legend" layer at `start`; the plot owns it.
    ChartLegend(QCustomPlot* plot, QPoint start);

    // The entries in the order they are listed.
    void setEntries(std::vector<Entry> entries);
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
    // Where the legend stands; empty while it has no entries.
    [[nodiscard]] QRect rect() const;

    // The plot hands its mouse events here first: a press of the left button alone on the
    // legend starts a drag, and the events of a drag are the legend's. Each returns
    // whether the legend took the event.
    bool mousePress(QMouseEvent* event);
    bool mouseMove(QMouseEvent* event);
    bool mouseRelease(QMouseEvent* event);

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QPoint pos_;
    std::vector<Entry> entries_;
    QFont font_;
    QBrush band_;
    bool dragging_ = false;
    QPoint dragPress_;
    QPoint dragStartPos_;
};

} // namespace orv
