#include "graph/lineraster.h"

#include "graph/chartstyle.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The points of a line whose segments can reach the columns fromX to toX: from the last
// point at or left of fromX to the first at or right of toX (x never falls along a line).
std::pair<std::size_t, std::size_t> around(const std::vector<QPointF>& line, double fromX,
                                           double toX) {
    const auto byX = [](double x, const QPointF& p) { return x < p.x(); };
    const auto first = std::upper_bound(line.begin(), line.end(), fromX, byX);
    const auto last = std::lower_bound(line.begin(), line.end(), toX,
                                       [](const QPointF& p, double x) { return p.x() < x; });
    const auto a = static_cast<std::size_t>(first - line.begin());
    const auto b = static_cast<std::size_t>(last - line.begin());
    return {a > 0 ? a - 1 : 0, std::min(b, line.size() - 1)};
}

// Moves the first point of `part` onto x = at along its first segment, dropping the
// points before the segment that crosses `at`. False when nothing of the part is left.
bool cutFront(std::vector<QPointF>& part, double at) {
    std::size_t k = 0;
    while (k + 1 < part.size() && part[k + 1].x() < at) {
        ++k;
    }
    part.erase(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(k));
    if (part.size() < 2) {
        return false;
    }
    const QPointF a = part[0];
    const QPointF b = part[1];
    const double slope = b.x() != a.x() ? (b.y() - a.y()) / (b.x() - a.x()) : 0.0;
    part[0] = QPointF(at, a.y() + slope * (at - a.x()));
    return true;
}

// The same at the end: the last point moves onto x = at along the last segment.
bool cutBack(std::vector<QPointF>& part, double at) {
    std::size_t k = part.size();
    while (k > 1 && part[k - 2].x() > at) {
        --k;
    }
    part.resize(k);
    if (part.size() < 2) {
        return false;
    }
    const QPointF a = part[part.size() - 2];
    const QPointF b = part.back();
    const double slope = b.x() != a.x() ? (b.y() - a.y()) / (b.x() - a.x()) : 0.0;
    part.back() = QPointF(at, a.y() + slope * (at - a.x()));
    return true;
}

// The points a to b of `line`, cut to the lengths from..to where the part reaches an end
// of the line that lies beyond them. Empty when nothing is left.
std::vector<QPointF> bandEdge(const std::vector<QPointF>& line,
                              std::pair<std::size_t, std::size_t> ab, double from, double to) {
    const auto begin = line.begin() + static_cast<std::ptrdiff_t>(ab.first);
    const auto end = line.begin() + static_cast<std::ptrdiff_t>(ab.second) + 1;
    std::vector<QPointF> part(begin, end);
    if (ab.first == 0 && line.front().x() < from && !cutFront(part, from)) {
        return {};
    }
    if (ab.second + 1 == line.size() && line.back().x() > to && !cutBack(part, to)) {
        return {};
    }
    return part;
}

// The points a to b of `line` as the columns their strokes cover: a bar per column from
// the lowest to the highest stroke in it; a segment that crosses more than two columns is
// drawn as a line.
void drawDense(QCPPainter& painter, const std::vector<QPointF>& line,
               std::pair<std::size_t, std::size_t> ab, const QPen& pen) {
    const double half = pen.widthF() / 2.0;
    const int first = static_cast<int>(std::floor(line[ab.first].x() - half));
    const int last = static_cast<int>(std::floor(line[ab.second].x() + half));
    std::vector<std::pair<double, double>> columns(
        static_cast<std::size_t>(std::max(0, last - first + 1)), {kInfinity, -kInfinity});
    QPen solid = pen;
    solid.setStyle(Qt::SolidLine);
    painter.setAntialiasing(false);
    painter.setPen(solid);
    for (std::size_t i = ab.first + 1; i <= ab.second; ++i) {
        const QPointF q = line[i - 1];
        const QPointF p = line[i];
        if (p.x() - q.x() > 2.0) {
            painter.drawLine(q, p);
            continue;
        }
        const double lo = std::min(q.y(), p.y()) - half;
        const double hi = std::max(q.y(), p.y()) + half;
        const int from = static_cast<int>(std::floor(std::min(q.x(), p.x()) - half)) - first;
        const int to = static_cast<int>(std::floor(std::max(q.x(), p.x()) + half)) - first;
        for (int c = std::max(from, 0); c <= std::min(to, last - first); ++c) {
            auto& [top, bottom] = columns[static_cast<std::size_t>(c)];
            top = std::min(top, lo);
            bottom = std::max(bottom, hi);
        }
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto [top, bottom] = columns[c];
        if (top < bottom) {
            painter.fillRect(QRectF(first + static_cast<double>(c), std::round(top), 1.0,
                                    std::round(bottom) - std::round(top)),
                             solid.color());
        }
    }
}

} // namespace

void ScreenLine::truncate(std::size_t n) {
    points_.resize(std::min(n, points_.size()));
    travelled_.resize(points_.size());
}

void ScreenLine::append(QPointF p) {
    travelled_.push_back(points_.empty() ? 0.0
                                         : travelled_.back() + QLineF(points_.back(), p).length());
    points_.push_back(p);
}

bool ScreenLine::swingsDensely() const {
    // A stroke running this many times the columns it crosses fills them.
    constexpr double kDenseStroke = 8.0;
    if (points_.size() < 2) {
        return false;
    }
    const double path = travelled_.back() - travelled_.front();
    const double span = points_.back().x() - points_.front().x();
    return path > kDenseStroke * (span + 1.0);
}

LineRaster::LineRaster(QCustomPlot* plot)
    : QCPLayerable(plot, QStringLiteral("main")), band_(bandBrush()) {}

void LineRaster::setStrokes(std::vector<LineStroke> strokes) {
    strokes_ = std::move(strokes);
}

void LineRaster::drawAll() {
    // The plotting library clips a plottable to its data area moved up a pixel.
    clip_ = mParentPlot->axisRect()->rect().translated(0, -1);
    // The image covers the whole chart, as the plotting library's buffers do, so the
    // band's hatch keeps the place it has there.
    const double ratio = mParentPlot->bufferDevicePixelRatio();
    const QSize size = (QSizeF(mParentPlot->viewport().size()) * ratio).toSize();
    if (image_.size() != size || image_.devicePixelRatio() != ratio) {
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
    }
    image_.fill(Qt::transparent);
    paintStrips(clip_);
}

QRect LineRaster::drawStrip(double fromX, double toX) {
    const QRect strip = QRect(QPoint(static_cast<int>(std::floor(fromX)) - kReach, clip_.top()),
                              QPoint(static_cast<int>(std::ceil(toX)) + kReach, clip_.bottom())) &
                        clip_;
    if (strip.isEmpty() || image_.isNull()) {
        return {};
    }
    paintStrips(strip);
    return strip;
}

void LineRaster::copyTo(QCPPainter& painter, const QRect& part) const {
    const double ratio = image_.devicePixelRatio();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(part), image_,
                      QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
}

void LineRaster::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(false); // the image stands on whole pixels
}

void LineRaster::draw(QCPPainter* painter) {
    if (!image_.isNull()) {
        painter->drawImage(mParentPlot->viewport().topLeft(), image_);
    }
}

void LineRaster::paintStrips(const QRect& area) {
    for (int left = area.left(); left <= area.right(); left += kStripWidth) {
        const QRect strip = QRect(left, area.top(), kStripWidth, area.height()) & area;
        paint(strip, strip.left() - kReach, strip.right() + 1 + kReach);
    }
}

void LineRaster::paint(const QRect& area, double fromX, double toX) {
    QCPPainter painter(&image_);
    painter.translate(-mParentPlot->viewport().topLeft());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(area);
    for (const LineStroke& stroke : strokes_) {
        const std::vector<QPointF>& points = stroke.line->points();
        const auto ab = around(points, fromX, toX);
        if (stroke.banded) {
            painter.setAntialiasing(true);
            fillBand(painter, stroke, ab, fromX, toX);
        }
        QPen pen = stroke.pen;
        if (stroke.dense) {
            // Swinging up and down in every column, the line fills each column from its
            // lowest to its highest point, dots and dashes closing up: drawn so, column by
            // column, it takes no longer than a level line.
            drawDense(painter, points, ab, pen);
            continue;
        }
        if (pen.style() != Qt::SolidLine) {
            pen.setDashOffset(stroke.line->travelled(ab.first) / pen.widthF());
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Dots and dashes stand on whole pixels: smoothing each dot of a line that swings
        // up and down costs ten times the time of drawing it.
        painter.setAntialiasing(pen.style() == Qt::SolidLine);
        painter.drawPolyline(points.data() + ab.first, static_cast<int>(ab.second - ab.first + 1));
    }
}

void LineRaster::fillBand(QCPPainter& painter, const LineStroke& stroke,
                          std::pair<std::size_t, std::size_t> ab, double fromX, double toX) {
    const std::vector<QPointF>& low = stroke.line->points();
    QPolygonF polygon;
    if (stroke.bandTop != nullptr) {
        const std::vector<QPointF>& high = stroke.bandTop->points();
        const double from = std::max(low.front().x(), high.front().x());
        const double to = std::min(low.back().x(), high.back().x());
        if (from > to) {
            return;
        }
        const auto lower = bandEdge(low, ab, from, to);
        const auto upper = bandEdge(high, around(high, fromX, toX), from, to);
        if (lower.empty() || upper.empty()) {
            return;
        }
        polygon.reserve(static_cast<qsizetype>(lower.size() + upper.size()));
        polygon.append(QPolygonF(QList<QPointF>(lower.begin(), lower.end())));
        for (auto p = upper.rbegin(); p != upper.rend(); ++p) {
            polygon.append(*p);
        }
    } else {
        polygon.append(QPointF(low[ab.first].x(), stroke.bandBase));
        const auto first = low.begin() + static_cast<std::ptrdiff_t>(ab.first);
        const auto last = low.begin() + static_cast<std::ptrdiff_t>(ab.second) + 1;
        polygon.append(QPolygonF(QList<QPointF>(first, last)));
        polygon.append(QPointF(low[ab.second].x(), stroke.bandBase));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(band_);
    painter.drawPolygon(polygon);
}

} // namespace orv
