/*
 * Renders an AuditChart offscreen into a PNG file: the size and the application are checked first,
 * then the chart is built over a private copy of the series, laid out at the size, painted into a
 * white image and saved.
 */
#include "graph/chartpng.h"

#include "base/errors.h"
#include "graph/auditchart.h"

#include <QApplication>
#include <QImage>

namespace orv {

namespace {

constexpr int kMaxSide = 20000;

// Appends the points in order without clearing `to`, so the fresh copy's series must start empty.
void copySeries(const MeasurementSeries& from, MeasurementSeries& to) {
    for (std::size_t i = 0; i < from.count(); ++i) {
        to.append(from.data()[i]);
    }
}

} // namespace

void renderChartPng(const MeasurementSet& series, const QString& path, int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        throw ArgumentError(QStringLiteral("Invalid picture size %1 x %2").arg(width).arg(height));
    }
    // A plain QCoreApplication casts to null, so a console-only program is refused before any
    // widget is built.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        throw InOutError(QStringLiteral("Drawing the chart needs a running application"));
    }
    // The chart listens to the series it draws; a private copy leaves the caller's untouched.
    MeasurementSet copy;
    copySeries(series.length, copy.length);
    copySeries(series.currentWidth, copy.currentWidth);
    copySeries(series.averageWidth, copy.averageWidth);
    copySeries(series.minimumWidth, copy.minimumWidth);
    copySeries(series.maximumWidth, copy.maximumWidth);
    copySeries(series.minimumPercent, copy.minimumPercent);
    copySeries(series.maximumPercent, copy.maximumPercent);
    copySeries(series.extruderSpeed, copy.extruderSpeed);
    copySeries(series.pullerSpeed, copy.pullerSpeed);

    AuditChart chart(copy);
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    chart.resize(width, height);
    chart.setViewport(QRect(0, 0, width, height));
    chart.redrawNow();

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QCPPainter painter(&image);
        chart.toPainter(&painter, width, height);
    }
    if (!image.save(path, "PNG")) {
        throw InOutError(QStringLiteral("Cannot write the picture %1").arg(path));
    }
}

} // namespace orv
