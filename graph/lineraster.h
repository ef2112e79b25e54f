#pragma once
// Draws the chart's lines into an image of their own, in strips.
//
// The plot's "main" layer shows the image. It is drawn all over, or only in the columns
// where points came in: there each line is drawn from the points around the strip, its
// dashes going on from where the whole line has them, so a strip comes out as a drawing
// of the whole lines would. A line that swings up and down in every column is drawn a bar
// a column, and the hatched band lies under the line that carries it.

#include <qcustomplot.h>

#include <QBrush>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRect>

#include <cstddef>
#include <utility>
#include <vector>

namespace orv {

// A line's points on the screen, in widget pixels with x never falling, and how far its
// stroke has run at each point.
class ScreenLine {
public:
    // Keeps the first `n` points.
    void truncate(std::size_t n);
    void append(QPointF p);
    [[nodiscard]] const std::vector<QPointF>& points() const noexcept { return points_; }
    [[nodiscard]] double travelled(std::size_t i) const { return travelled_[i]; }
    // The stroke runs so many times the columns it crosses that it fills them.
    [[nodiscard]] bool swingsDensely() const;

private:
    std::vector<QPointF> points_;
    std::vector<double> travelled_; // stroke length from the first point
};

// One line as the raster draws it.
struct LineStroke {
    const ScreenLine* line = nullptr; // one point or more
    QPen pen;
    bool dense = false; // drawn a bar a column
    // The hatched band, drawn before the stroke: up to `bandTop` over the lengths both
    // lines have, or down to the height `bandBase` while there is no top line.
    bool banded = false;
    const ScreenLine* bandTop = nullptr;
    double bandBase = 0.0;
};

class LineRaster : public QCPLayerable {
public:
    // Lies on the plot's "main" layer; the plot owns it.
    explicit LineRaster(QCustomPlot* plot);

    // The lines of the next drawing, in drawing order: a later one lies over an earlier one.
    void setStrokes(std::vector<LineStroke> strokes);

    // Draws the image afresh over the data area.
    void drawAll();
    // Redraws the columns fromX to toX (widget pixels) and what strokes reach into them;
    // returns the part of the widget that was redrawn.
    QRect drawStrip(double fromX, double toX);
    // The data area the image was last drawn for.
    [[nodiscard]] QRect area() const { return clip_; }
    // Puts `part` of the image, transparent pixels included, where `painter` draws.
    void copyTo(QCPPainter& painter, const QRect& part) const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    // How far a stroke reaches beside its points: half its width, its square cap and the
    // smoothing, rounded up.
    static constexpr int kReach = 4;
    // A long path takes the rasteriser more than linear time, so the image is drawn in
    // strips no wider than this, the whole image too.
    static constexpr int kStripWidth = 64;

    void paintStrips(const QRect& area);
    // Clears `area` and draws there every line from its points between fromX and toX.
    void paint(const QRect& area, double fromX, double toX);
    void fillBand(QCPPainter& painter, const LineStroke& stroke,
                  std::pair<std::size_t, std::size_t> ab, double fromX, double toX);

    std::vector<LineStroke> strokes_;
    QBrush band_;
    QRect clip_;
    QImage image_;
};

} // namespace orv
