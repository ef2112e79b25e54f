/*
 * Lays out the quality report two ways: as a paged PDF drawn with QPainter, and as one HTML page
 * with the charts embedded as PNG data. Both take their texts from the same builders
 * (toleranceText, gapText, spoolHeading, stretchText) and the same table cells. PdfPages keeps a
 * vertical cursor y_ inside the page's paint area; every line, table row and chart block either
 * advances it or first starts a new page. Both writers go through QSaveFile, so the file at the
 * path is replaced only when commit succeeds, and every failure throws InOutError.
 */
#include "report/documents.h"

#include "base/errors.h"
#include "report/analysischarts.h"
#include "report/spoolchart.h"
#include "telemetry/numbers.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <vector>

namespace orv::report {
namespace {

const QString kTitle = QStringLiteral("Quality report");
// A spool's chart, then its histogram and spectrum side by side: each block goes
// where it fits whole on a page of 186 mm.
constexpr double kPdfChartHeightMm = 72.0;
constexpr double kPdfAnalysisHeightMm = 64.0;

// A length as a person reads it.
QString mm(double v) {
    // Lengths show one decimal, the count displayDecimals gives Figure::Length.
    return displayText(v, Figure::Length);
}

void requireGuiApplication() {
    // qobject_cast gives null both when there is no application and when it is a plain
    // QCoreApplication. The check runs before any file is opened, so either case throws without
    // leaving a partial file behind.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw InOutError(QStringLiteral("Drawing the report needs a running application"));
    }
}

QString fileLine(const QualityReport& report) {
    return QStringLiteral("File: ") + report.source;
}

// "2", "2 and 5", "2, 5 and 7".
QString numberList(const std::vector<int>& numbers) {
    QString text;
    // For {2, 5, 7}: i = 1 adds ", " because 2 is not the size, and i = 2 adds " and ". An empty
    // list gives an empty text.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            text += i + 1 == numbers.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
        }
        text += QString::number(numbers[i]);
    }
    return text;
}

void commit(QSaveFile& file, const QString& path) {
    // Until commit succeeds, any earlier file at the path stays as it was; on failure the error
    // text comes from QSaveFile.
    if (!file.commit()) {
        throw InOutError(
            QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString()));
    }
}

void openForWriting(QSaveFile& file, const QString& path) {
    if (!file.open(QIODevice::WriteOnly)) {
        throw InOutError(
            QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString()));
    }
}

// Writes lines top down on PDF pages, starting a new page where the next line would
// not fit.
class PdfPages {
public:
    // page_ starts at 0,0 and takes only the size of the paint rectangle, so every drawing step
    // here measures from the top left of the area inside the margins, in device pixels.
    PdfPages(QPdfWriter& writer, QPainter& painter)
        : writer_(writer), painter_(painter),
          page_(QPointF(0, 0),
                QSizeF(writer.pageLayout().paintRectPixels(writer.resolution()).size())) {}

    [[nodiscard]] const QRectF& page() const { return page_; }
    [[nodiscard]] double y() const { return y_; }
    // At 600 dpi, 6 pt is 6 * 600 / 72 = 50 pixels. Likewise 8 mm is 8 * 600 / 25.4, about 189
    // pixels.
    [[nodiscard]] double points(double pt) const { return pt * writer_.resolution() / 72.0; }
    [[nodiscard]] double millimetres(double mm) const { return mm * writer_.resolution() / 25.4; }
    [[nodiscard]] double lineHeight(const QFont& font) const {
        return QFontMetricsF(font, &writer_).height();
    }

    void newPage() {
        writer_.newPage();
        y_ = 0.0;
    }
    // A height that ends exactly on the bottom edge still fits.
    [[nodiscard]] bool fits(double height) const { return y_ + height <= page_.bottom(); }
    void space(double height) { y_ += height; }

    void line(const QString& text, const QFont& font, double spaceAfter = 0.0) {
        const QFontMetricsF fm(font, &writer_);
        const QRectF box(0.0, y_, page_.width(), page_.height());
        // The wrapped height is measured before drawing, so a paragraph that wraps to several
        // lines moves to the next page as a whole instead of splitting.
        const QRectF used = fm.boundingRect(box, Qt::TextWordWrap, text);
        if (!fits(used.height())) {
            newPage();
        }
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(0.0, y_, page_.width(), used.height()), Qt::TextWordWrap, text);
        // spaceAfter is added after the check, so it may carry y_ past the bottom; the next fits
        // call then starts a new page.
        y_ += used.height() + spaceAfter;
    }

    // The table; a row that does not fit starts a new page under the headings again.
    void table(const QStringList& headings, const std::vector<QStringList>& rows) {
        QFont font = reportFont(9.0);
        QFont bold = reportFont(9.0, true);
        std::vector<double> widths;
        double total = 0.0;
        // Narrower type where the columns would not fit the page.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QFontMetricsF fm(font, &writer_);
            const QFontMetricsF fb(bold, &writer_);
            const double pad = fm.horizontalAdvance(QLatin1Char('0')) * 0.8;
            widths.assign(static_cast<std::size_t>(headings.size()), 0.0);
            for (qsizetype c = 0; c < headings.size(); ++c) {
                double w = fb.horizontalAdvance(headings[c]);
                for (const QStringList& r : rows) {
                    w = std::max(w, fm.horizontalAdvance(r.value(c)));
                }
                widths[static_cast<std::size_t>(c)] = w + 2.0 * pad;
            }
            total = 0.0;
            for (const double w : widths) {
                total += w;
            }
            // The second pass is kept even when it is still too wide, so the type shrinks at most
            // once.
            if (total <= page_.width() || attempt == 1) {
                break;
            }
            // Columns totalling 1.25 page widths give 9 / 1.25 * 0.98 = 7.056 pt. The 0.98 leaves
            // a little room for rounding in the new measurements, and type never goes below 4 pt.
            const double points = std::max(4.0, 9.0 * page_.width() / total * 0.98);
            font = reportFont(points);
            bold = reportFont(points, true);
        }
        // Heading and body rows share this height, 1.5 times the line height of the body font,
        // even though headings are set in bold.
        const double rowHeight = QFontMetricsF(font, &writer_).height() * 1.5;
        // A body row that has to start a new page first repeats the headings there. The heading
        // row itself does not, so it is never drawn twice.
        const auto drawRow = [&](const QStringList& cells, bool heading) {
            if (!fits(rowHeight)) {
                newPage();
                if (!heading) {
                    drawCells(headings, bold, widths, rowHeight, true);
                }
            }
            drawCells(cells, heading ? bold : font, widths, rowHeight, heading);
        };
        drawRow(headings, true);
        for (const QStringList& r : rows) {
            drawRow(r, false);
        }
    }

private:
    // Draws in two passes: all grey borders and heading fills first, then the texts in black, so
    // no fill covers a text. Cells are right aligned inside the padding. A row shorter than widths
    // gets blank cells, because value() gives an empty string past the end.
    void drawCells(const QStringList& cells, const QFont& font, const std::vector<double>& widths,
                   double height, bool heading) {
        const QFontMetricsF fm(font, &writer_);
        const double pad = fm.horizontalAdvance(QLatin1Char('0')) * 0.8;
        painter_.setFont(font);
        painter_.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), points(0.5)));
        double x = 0.0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QRectF cell(x, y_, widths[c], height);
            if (heading) {
                painter_.fillRect(cell, QColor(0xEE, 0xEE, 0xEE));
            }
            painter_.drawRect(cell);
            x += widths[c];
        }
        painter_.setPen(Qt::black);
        x = 0.0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            painter_.drawText(QRectF(x + pad, y_, widths[c] - 2.0 * pad, height),
                              Qt::AlignRight | Qt::AlignVCenter,
                              cells.value(static_cast<qsizetype>(c)));
            x += widths[c];
        }
        y_ += height;
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    QRectF page_;
    double y_ = 0.0;
};

} // namespace

QString toleranceText(const Tolerance& tolerance) {
    return QStringLiteral("Nominal width %1 mm, tolerance \u00B1%2 mm: within %3 to %4 mm.")
        .arg(shortestText(tolerance.nominal), shortestText(tolerance.tolerance),
             shortestText(tolerance.lower()), shortestText(tolerance.upper()));
}

QString gapText(const QualityReport& report) {
    // With no spool at all the message says that no reply qualified, instead of listing every
    // number.
    if (report.spools.empty()) {
        return QStringLiteral("No reply in the file has both a length and a current width.");
    }
    std::vector<int> missing;
    std::size_t next = 0;
    // The one index only moves forward, so report.spools must ascend by number. With spoolsTaken 4
    // and spools 1 and 3, n = 2 and n = 4 find no match and missing is {2, 4}.
    for (int n = 1; n <= report.spoolsTaken; ++n) {
        if (next < report.spools.size() && report.spools[next].number == n) {
            ++next;
        } else {
            missing.push_back(n);
        }
    }
    if (missing.empty()) {
        return {};
    }
    // One missing spool reads "spool 2"; more read "spools 2 and 4".
    return QStringLiteral("No reply with both a length and a current width in spool%1 %2.")
        .arg(missing.size() == 1 ? QString() : QStringLiteral("s"), numberList(missing));
}

QString spoolHeading(const SpoolFigures& f) {
    return QStringLiteral("Spool %1: %2 to %3 mm, %4 %5")
        .arg(QString::number(f.spool), mm(f.start), mm(f.end), QString::number(f.replies),
             f.replies == 1 ? QStringLiteral("reply") : QStringLiteral("replies"));
}

QString stretchText(const SpoolFigures& f) {
    // Without a longest stretch, no row of the spool was outside the limits.
    if (!f.longestOut) {
        return QStringLiteral("No reply out of tolerance.");
    }
    return QStringLiteral("Longest stretch out of tolerance: %1 mm, from %2 to %3 mm.")
        .arg(mm(f.longestOut->length), mm(f.longestOut->from), mm(f.longestOut->to));
}

QString capabilityText(const SpoolFigures& f) {
    const auto figure = [](const std::optional<double>& v, Figure kind) {
        // A figure without a value is shown as an en dash rather than left empty.
        return v ? displayText(*v, kind) : QStringLiteral("\u2013");
    };
    return QStringLiteral("Mean %1 mm, SD %2 mm, SD within %3 mm; Cp %4, Cpk %5; Pp %6, Ppk %7; "
                          "%8 ppm expected outside the limits.")
        .arg(displayText(f.mean, Figure::Width), figure(f.sd, Figure::Width),
             figure(f.sdWithin, Figure::Width), figure(f.cp, Figure::Index),
             figure(f.cpk, Figure::Index), figure(f.pp, Figure::Index),
             figure(f.ppk, Figure::Index), figure(f.ppmExpected, Figure::Ppm));
}

QString wavesText(const SpoolFigures& f) {
    // An empty spectrum gets the shared noSpectrumText. A spectrum with no waves gets its own
    // sentence, so the two cases read differently.
    if (f.spectrum.empty()) {
        return noSpectrumText();
    }
    if (f.spectrum.waves.empty()) {
        return QStringLiteral("No periodic component stands out.");
    }
    QStringList waves;
    for (const Wave& w : f.spectrum.waves) {
        waves.append(QStringLiteral("%1, %2 mm either side")
                         .arg(waveName(w), displayText(w.amplitude, Figure::Width)));
    }
    return QStringLiteral("Periodic components: %1.").arg(waves.join(QStringLiteral("; ")));
}

void writePdf(const QualityReport& report, const QString& path) {
    requireGuiApplication();
    QSaveFile file(path);
    openForWriting(file, path);
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(12.0, 12.0, 12.0, 12.0),
                                         QPageLayout::Millimeter));
        // Every pixel measure below is derived from this resolution through points() and
        // millimetres(), so changing it rescales nothing by hand.
        writer.setResolution(600);
        writer.setTitle(kTitle + QStringLiteral(": ") + report.source);
        writer.setCreator(QStringLiteral("orvanta-audit"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw InOutError(QStringLiteral("Cannot write the report %1").arg(path));
        }
        PdfPages pages(writer, painter);
        const QFont text = reportFont(10.0);
        pages.line(kTitle, reportFont(16.0, true), pages.points(6.0));
        pages.line(fileLine(report), text, pages.points(2.0));
        pages.line(toleranceText(report.tolerance), text, pages.points(2.0));
        if (const QString gap = gapText(report); !gap.isEmpty()) {
            pages.line(gap, text, pages.points(2.0));
        }
        pages.space(pages.points(6.0));

        // Each spool's row is formatted once and then cut into each part's columns. Column 0 is in
        // both parts, so every table begins with the spool number.
        std::vector<QStringList> rows;
        for (const SpoolFigures& f : report.figures) {
            rows.push_back(displayCells(f));
        }
        for (const std::vector<std::size_t>& part : tableParts()) {
            std::vector<QStringList> cells;
            for (const QStringList& r : rows) {
                cells.push_back(partOf(r, part));
            }
            pages.table(partOf(columnHeadings(), part), cells);
            pages.space(pages.points(8.0));
        }

        // Each spool's blocks go on the page where each fits whole: the heading, the
        // stretch and the chart; then the histogram and the spectrum side by side.
        const QFont heading = reportFont(12.0, true);
        const double chartHeight = pages.millimetres(kPdfChartHeightMm);
        // These sums must match the spaceAfter values passed to the heading and stretch lines
        // below (3 pt and 4 pt); if one changes and the other does not, the block can overrun a
        // page.
        const double blockHeight = pages.lineHeight(heading) + pages.points(3.0) +
                                   pages.lineHeight(text) + pages.points(4.0) + chartHeight;
        const double analysisHeight = pages.millimetres(kPdfAnalysisHeightMm);
        const double gap = pages.millimetres(8.0);
        // A4 landscape with 12 mm margins leaves 273 mm, so each picture is (273 - 8) / 2 = 132.5
        // mm wide.
        const double analysisWidth = (pages.page().width() - gap) / 2.0;
        pages.space(pages.points(6.0));
        for (std::size_t i = 0; i < report.spools.size(); ++i) {
            // makeReport builds exactly one figures entry per spool, in the same order, so index i
            // pairs them.
            const SpoolFigures& f = report.figures[i];
            // The whole block is checked before its heading is drawn, so a heading never ends a
            // page apart from its chart.
            if (!pages.fits(blockHeight)) {
                pages.newPage();
            }
            pages.line(spoolHeading(f), heading, pages.points(3.0));
            pages.line(stretchText(f), text, pages.points(4.0));
            // The chart is painted at the cursor without moving it; the following space() advances
            // past the chart plus 10 pt.
            drawSpoolChart(painter, QRectF(0.0, pages.y(), pages.page().width(), chartHeight),
                           report.spools[i], f, report.tolerance);
            pages.space(chartHeight + pages.points(10.0));
            // The histogram and spectrum row is checked on its own, so it may go to the next page
            // while the chart stays on this one.
            if (!pages.fits(analysisHeight)) {
                pages.newPage();
            }
            drawHistogram(painter, QRectF(0.0, pages.y(), analysisWidth, analysisHeight),
                          report.spools[i], f, report.tolerance);
            drawSpectrum(painter,
                         QRectF(analysisWidth + gap, pages.y(), analysisWidth, analysisHeight), f);
            pages.space(analysisHeight + pages.points(14.0));
        }
        // end() reports failure to finish writing the PDF, so it is checked before the file is
        // committed.
        if (!painter.end()) {
            throw InOutError(QStringLiteral("Cannot write the report %1").arg(path));
        }
    }
    commit(file, path);
}

QByteArray htmlReport(const QualityReport& report) {
    // Every text that can come from outside, such as the source file name, passes through esc
    // before it goes into the markup.
    const auto esc = [](const QString& t) { return t.toHtmlEscaped(); };
    QString html;
    // The multi-argument arg fills %1 in both the title and the h1 in one pass. The CSS "100%;"
    // survives because no digit follows the percent sign; a literal %1 in the style would be
    // replaced.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<title>%1: %2</title>\n<style>\n"
                           "body{font-family:Arial,\"Liberation Sans\",sans-serif;margin:24px;"
                           "color:#202020}\n"
                           "table{border-collapse:collapse;font-size:14px}\n"
                           "th,td{border:1px solid #b0b0b0;padding:3px 8px;text-align:right}\n"
                           "th{background:#eeeeee}\n"
                           "table+table{margin-top:12px}\n"
                           "img{display:block;max-width:100%;height:auto;margin:8px 0 24px}\n"
                           ".analysis img{display:inline-block;margin:0 16px 24px 0}\n"
                           "</style>\n</head>\n<body>\n<h1>%1</h1>\n")
                .arg(kTitle, esc(report.source));
    // A single pass means a file name containing something like %2 is not substituted again.
    html += QStringLiteral("<p>%1</p>\n<p>%2</p>\n")
                .arg(esc(fileLine(report)), esc(toleranceText(report.tolerance)));
    if (const QString gap = gapText(report); !gap.isEmpty()) {
        html += QStringLiteral("<p>%1</p>\n").arg(esc(gap));
    }
    // Each part becomes its own table; the CSS rule table+table puts space between them.
    for (const std::vector<std::size_t>& part : tableParts()) {
        html += QStringLiteral("<table>\n<thead><tr>");
        for (const QString& h : partOf(columnHeadings(), part)) {
            html += QStringLiteral("<th>%1</th>").arg(esc(h));
        }
        html += QStringLiteral("</tr></thead>\n<tbody>\n");
        for (const SpoolFigures& f : report.figures) {
            html += QStringLiteral("<tr>");
            for (const QString& c : partOf(displayCells(f), part)) {
                html += QStringLiteral("<td>%1</td>").arg(esc(c));
            }
            html += QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</tbody>\n</table>\n");
    }
    for (std::size_t i = 0; i < report.spools.size(); ++i) {
        const SpoolFigures& f = report.figures[i];
        const QByteArray png = spoolChartPng(report.spools[i], f, report.tolerance);
        // Width and height come from the fixed picture sizes, so the browser can lay out the page
        // before decoding the images. Base64 is pure ASCII, so reading it as Latin-1 loses
        // nothing.
        const auto picture = [&](const QByteArray& bytes, QSize size, const QString& alt) {
            return QStringLiteral("<img width=\"%1\" height=\"%2\" alt=\"%3\" "
                                  "src=\"data:image/png;base64,%4\">")
                .arg(QString::number(size.width()), QString::number(size.height()), esc(alt),
                     QString::fromLatin1(bytes.toBase64()));
        };
        // All five pieces go in one arg call, so a heading or alt text containing %4 is not
        // replaced by a later substitution.
        html += QStringLiteral(
                    "<section>\n<h2>%1</h2>\n<p>%2</p>\n%3\n<div class=\"analysis\">%4%5</div>\n"
                    "</section>\n")
                    .arg(esc(spoolHeading(f)), esc(stretchText(f)),
                         picture(png, kChartPictureSize,
                                 QStringLiteral("Spool %1: current, minimum and maximum width "
                                                "against length, with the tolerance band")
                                     .arg(f.spool)),
                         picture(histogramPng(report.spools[i], f, report.tolerance),
                                 kAnalysisPictureSize,
                                 QStringLiteral("Spool %1: histogram of the current width with "
                                                "the normal curve and the tolerance limits")
                                     .arg(f.spool)),
                         picture(spectrumPng(f), kAnalysisPictureSize,
                                 QStringLiteral("Spool %1: amplitude of the current width "
                                                "against wavelength")
                                     .arg(f.spool)));
    }
    html += QStringLiteral("</body>\n</html>\n");
    // UTF-8, matching the meta charset written at the head of the page.
    return html.toUtf8();
}

void writeHtml(const QualityReport& report, const QString& path) {
    requireGuiApplication();
    // The whole document, charts included, is built before the file is opened, so a failure while
    // drawing leaves nothing open.
    const QByteArray bytes = htmlReport(report);
    QSaveFile file(path);
    openForWriting(file, path);
    // A short write throws before commit, so the old file at the path stays.
    if (file.write(bytes) != bytes.size()) {
        throw InOutError(
            QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString()));
    }
    commit(file, path);
}

} // namespace orv::report
