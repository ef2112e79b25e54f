#pragma once
// A spool's two analysis charts, for the report and the review window alike:
// - the histogram of its current width with the normal curve of its mean and SD
//   and the tolerance limits;
// - the amplitude spectrum of its width against wavelength (mm, log axis) over the
//   searched wavelengths, with the threshold a component reaches, the lengths of
//   one screw and one winder turn, and the listed components marked and named.
// Drawn with QPainter into any device; sizes of text and strokes follow its
// resolution.

#include "report/figures.h"
#include "report/spools.h"

#include <QByteArray>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <cstddef>
#include <vector>

namespace orv::report {

// The size of each analysis chart in the HTML report, in pixels.
inline constexpr QSize kAnalysisPictureSize{560, 360};

// The histogram's bins: `counts[i]` widths in [from + i binWidth, from + (i + 1) binWidth).
// Widths written with a few decimals fall inside bins, never on an edge: the edges lie
// half a unit of the last decimal off its multiples, and a bin is a whole number of
// those units wide. About 2 x IQR / n^(1/3) wide (Freedman and Diaconis), with 5 to 40
// bins over the widths' range where their decimals allow.
struct Histogram {
    double from = 0.0;
    double binWidth = 0.0;
    std::vector<std::size_t> counts;
    bool operator==(const Histogram&) const = default;
};
[[nodiscard]] Histogram histogramOf(const std::vector<SpoolRow>& rows);

// "extruder screw, 72.0 mm", or "150.3 mm" for a component without a cause.
[[nodiscard]] QString waveName(const Wave& wave);
// Why a spool has no spectrum.
[[nodiscard]] QString noSpectrumText();

// Both need a running QGuiApplication.
void drawHistogram(QPainter& painter, const QRectF& area, const Spool& spool,
                   const SpoolFigures& figures, const Tolerance& tolerance);
void drawSpectrum(QPainter& painter, const QRectF& area, const SpoolFigures& figures);

// The charts as PNG files' bytes, on white.
[[nodiscard]] QByteArray histogramPng(const Spool& spool, const SpoolFigures& figures,
                                      const Tolerance& tolerance,
                                      QSize size = kAnalysisPictureSize);
[[nodiscard]] QByteArray spectrumPng(const SpoolFigures& figures,
                                     QSize size = kAnalysisPictureSize);

} // namespace orv::report
