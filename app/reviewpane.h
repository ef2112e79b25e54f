#pragma once
// The review of a saved run on the Graph page: a spool selector over two tabs. The
// first holds the chart of the chosen spool over its whole length with the
// tolerance band, and under it a strip with the ten readings of the reply at the
// length under the pointer. The wheel zooms the length axis around the pointer and a
// drag with the left button pans it; the legend is dragged as in the live window.
// The second holds the spool's histogram and spectrum, worked out when first shown.

#include "graph/auditchart.h"
#include "report/figures.h"
#include "review/lengthview.h"
#include "review/reviewrun.h"
#include "telemetry/readings.h"
#include "telemetry/series.h"

#include <QWidget>
#include <array>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace orv {

class MainWindow;
class SpoolAnalysisView;
class ToleranceBand;

class ReviewPane : public QWidget {
    Q_OBJECT

public:
    // `source` names the file for the reader.
    ReviewPane(review::ReviewRun run, const report::Tolerance& band, const QString& source,
               QWidget* parent = nullptr);
    ~ReviewPane() override;
    ReviewPane(const ReviewPane&) = delete;
    ReviewPane& operator=(const ReviewPane&) = delete;

    [[nodiscard]] AuditChart& chart() const { return *chart_; }
    [[nodiscard]] SpoolAnalysisView& analysis() const { return *analysis_; }
    [[nodiscard]] const review::ReviewRun& run() const { return run_; }
    [[nodiscard]] const review::LengthView& view() const { return view_; }
    // The index into run().spools() of the spool on show; -1 when the run has none.
    [[nodiscard]] int spoolIndex() const { return spool_; }
    // The text the strip shows for `field`.
    [[nodiscard]] QString stripText(Reading field) const;
    // Where the chart marks the reply the strip shows; none while it shows none.
    [[nodiscard]] std::optional<double> markedLength() const;
    // The length at the chart's pixel column `x`, as the chart stands.
    [[nodiscard]] double lengthAt(double x) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The chart's wheel and mouse events: zoom, pan and the readings under the pointer.
    bool chartEvent(QEvent* event);
    void showSpool(int index);
    // The histogram and spectrum of the spool on show, when their tab is.
    void showAnalysis();
    void showView();
    void showReadingsAt(double length);
    void clearStrip();
    // Shares the strip's width among its columns after their captions.
    void fitStripColumns();

    review::ReviewRun run_;
    report::Tolerance tolerance_;
    MeasurementSet series_; // the spool on show, drawn by the chart
    review::LengthView view_;
    int spool_ = -1;
    QComboBox* spoolBox_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    AuditChart* chart_ = nullptr;
    SpoolAnalysisView* analysis_ = nullptr;
    int analysed_ = -1; // the spool the analysis tab shows
    ToleranceBand* band_ = nullptr;
    QCPItemStraightLine* marker_ = nullptr;
    std::array<QLineEdit*, kReadingCount> strip_{};
    std::array<QLabel*, kReadingCount> captions_{};
    QGridLayout* stripGrid_ = nullptr;
    bool panning_ = false;
    double panFromX_ = 0.0;
    review::LengthSpan panFrom_;
};

// Makes `window` the review of a saved run: the pane in the chart's place, the line
// boxes acting on its chart, the link taken away. Before window.initialize().
ReviewPane& startReview(MainWindow& window, review::ReviewRun run, const report::Tolerance& band,
                        const QString& source);

// The live window's tolerance band, drawn only when the command line asks for it.
void showToleranceBand(MainWindow& window, const report::Tolerance& band);

} // namespace orv
