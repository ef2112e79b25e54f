#pragma once
// The report a person reads: the file, the nominal width and tolerance, the table,
// and for every spool its longest stretch out of tolerance and its chart.
//
// PDF: A4 landscape; the table, then each spool's block (heading, longest stretch,
// chart drawn as vectors) where it fits whole: after the table on the first page,
// then two a page.
// HTML: one file with everything in it; the charts are PNG pictures of
// kChartPictureSize written into the page as base64 data.

#include "report/figures.h"

#include <QByteArray>
#include <QString>

namespace orv::report {

// The texts both documents use.
[[nodiscard]] QString toleranceText(const Tolerance& tolerance);
// Which spool numbers have no rows, or an empty text when none.
[[nodiscard]] QString gapText(const QualityReport& report);
[[nodiscard]] QString spoolHeading(const SpoolFigures& figures);
[[nodiscard]] QString stretchText(const SpoolFigures& figures);
// "Mean 1.7503 mm, SD 0.0082 mm, SD within 0.0060 mm; Cp 1.47, Cpk 1.45; Pp 0.79,
// Ppk 0.78; 17309.82 ppm expected outside the limits.", "–" for a figure without a value.
[[nodiscard]] QString capabilityText(const SpoolFigures& figures);
// "Periodic components: extruder screw, 72.0 mm, 0.0183 mm either side; ...", or
// why there is none.
[[nodiscard]] QString wavesText(const SpoolFigures& figures);

// Both need a running QGuiApplication and throw InOutError when the file cannot be
// written.
void writePdf(const QualityReport& report, const QString& path);
void writeHtml(const QualityReport& report, const QString& path);

// The HTML document's bytes (UTF-8).
[[nodiscard]] QByteArray htmlReport(const QualityReport& report);

} // namespace orv::report
