/*
 * Shows a saved run read only: the spool box picks a spool, the run fills the series that the
 * pane's AuditChart draws, and a LengthView holds the part of the spool's length on screen. The
 * pane filters the chart's mouse and wheel events. The wheel zooms around the length under the
 * cursor, a left drag pans, and a hover fills the reading strip from the reply at that length and
 * draws a vertical marker there. The histogram and spectrum are worked out only when their tab is
 * current, and once per spool. startReview puts the pane in the main window's chart place and
 * takes the serial link away.
 */
#include "app/reviewpane.h"

#include "app/mainwindow.h"
#include "app/readingcaptions.h"
#include "app/spoolanalysis.h"
#include "base/guard.h"
#include "graph/toleranceband.h"
#include "telemetry/numbers.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace orv {
namespace {

// The ten readings sit in two rows of five pairs, each pair a caption over its value. Reading i
// goes to column i % 5.
constexpr int kStripColumns = 5;
constexpr QRgb kMarker = 0xFF505050;
// The same name both creates the marker's layer and looks it up for each replot.
const QString kMarkerLayer = QStringLiteral("reviewMarker");
// One notch of an ordinary mouse wheel.
constexpr double kNotch = 120.0;

// Items are added in spool order, so the box's index is the index into run_.spools() that
// showSpool takes.
QString spoolEntry(const review::ReviewSpool& spool) {
    return QStringLiteral("Spool %1: %2 to %3 mm")
        .arg(spool.number)
        .arg(shortestText(spool.lengths.lo), shortestText(spool.lengths.hi));
}

} // namespace

ReviewPane::ReviewPane(review::ReviewRun run, const report::Tolerance& band, const QString& source,
                       QWidget* parent)
    : QWidget(parent), run_(std::move(run)), tolerance_(band) {
    setObjectName(QStringLiteral("reviewPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 4, 4, 0);
    auto* spoolCaption = new QLabel(QStringLiteral("Spool:"), this);
    spoolBox_ = new QComboBox(this);
    spoolBox_->setObjectName(QStringLiteral("spoolBox"));
    spoolCaption->setBuddy(spoolBox_);
    for (const review::ReviewSpool& spool : run_.spools()) {
        spoolBox_->addItem(spoolEntry(spool));
    }
    // The placeholder is disabled, and the index handler ignores a disabled box, so the
    // placeholder never reaches showSpool as a spool.
    if (run_.spools().empty()) {
        spoolBox_->addItem(QStringLiteral("No spool in this file"));
        spoolBox_->setEnabled(false);
    }
    auto* about = new QLabel(
        QStringLiteral("%1, read only. Tolerance %2 ± %3 mm. The wheel zooms, a drag pans.")
            .arg(QFileInfo(source).fileName(), shortestText(band.nominal),
                 shortestText(band.tolerance)),
        this);
    about->setObjectName(QStringLiteral("reviewAbout"));
    header->addWidget(spoolCaption);
    header->addWidget(spoolBox_);
    header->addSpacing(12);
    header->addWidget(about, 1);
    column->addLayout(header);

    // The chart and its strip on the first tab, the histogram and spectrum on the second.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("reviewTabs"));
    tabs_->setDocumentMode(true);
    auto* chartPage = new QWidget(tabs_);
    chartPage->setObjectName(QStringLiteral("chartPage"));
    auto* chartColumn = new QVBoxLayout(chartPage);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(2);
    analysis_ = new SpoolAnalysisView(tabs_);
    tabs_->addTab(chartPage, QStringLiteral("Chart"));
    tabs_->addTab(analysis_, QStringLiteral("Histogram and spectrum"));
    column->addWidget(tabs_, 1);

    // The chart draws series_, which showSpool refills. The destructor relies on this link.
    chart_ = new AuditChart(series_, chartPage);
    chart_->setObjectName(QStringLiteral("RtGraph2D1"));
    chart_->setMinimumSize(1, 1);
    chart_->setMouseTracking(true);
    // The pane sees the chart's events before the chart does. chartEvent takes the ones it handles
    // away from the chart.
    chart_->installEventFilter(this);
    band_ = new ToleranceBand(*chart_, band.lower(), band.upper());
    // The marker has a layer of its own over the lines: moving it redraws that layer
    // alone, never the lines of a whole spool.
    chart_->addLayer(kMarkerLayer, chart_->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    chart_->layer(kMarkerLayer)->setMode(QCPLayer::lmBuffered);
    marker_ = new QCPItemStraightLine(chart_);
    marker_->setLayer(kMarkerLayer);
    marker_->setPen(QPen(QColor::fromRgba(kMarker), 1.0));
    // Hidden until a hover finds a reply; markedLength treats a hidden marker as no mark.
    marker_->setVisible(false);
    chartColumn->addWidget(chart_, 1);

    auto* strip = new QWidget(chartPage);
    strip->setObjectName(QStringLiteral("readingStrip"));
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(4, 0, 4, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    for (int i = 0; i < kReadingCount; ++i) {
        const auto field = static_cast<Reading>(i);
        auto* caption = new QLabel(readingCaption(field), strip);
        caption->setObjectName(QStringLiteral("strip%1Caption").arg(i));
        caption->setToolTip(caption->text());
        caption->setMinimumWidth(1);
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* value = new QLineEdit(strip);
        value->setObjectName(QStringLiteral("strip%1").arg(i));
        value->setReadOnly(true);
        value->setFocusPolicy(Qt::ClickFocus);
        caption->setBuddy(value);
        // Example: reading 7 gets caption row 2 and value row 3 in column 2.
        const int row = 2 * (i / kStripColumns);
        grid->addWidget(caption, row, i % kStripColumns);
        grid->addWidget(value, row + 1, i % kStripColumns);
        strip_[static_cast<std::size_t>(i)] = value;
        captions_[static_cast<std::size_t>(i)] = caption;
    }
    stripGrid_ = grid;
    // Needs captions_ and stripGrid_ complete, so it runs after the loop. changeEvent waits for
    // stripGrid_ for the same reason.
    fitStripColumns();
    chartColumn->addWidget(strip);

    // Switching to the analysis tab computes the current spool's analysis, if it is not already
    // shown.
    connect(tabs_, &QTabWidget::currentChanged, this, guarded([this](int) { showAnalysis(); }));
    connect(spoolBox_, &QComboBox::currentIndexChanged, this, guarded([this](int index) {
                if (spoolBox_->isEnabled()) {
                    showSpool(index);
                }
            }));
    // The first item was added before the connection, so no signal fired; the first spool, or
    // none, is shown directly.
    showSpool(run_.spools().empty() ? -1 : 0);
}

ReviewPane::~ReviewPane() {
    // The chart listens to the series, a member: it goes first, and tells nothing
    // on its way out.
    chart_->removeEventFilter(this);
    // Left to QWidget's own destructor, the chart would go only after series_, a member, was
    // already destroyed.
    delete chart_;
    chart_ = nullptr;
}

// A column's stretch is the pixel width of its widest caption. Example: widest captions of 200 and
// 100 px give the first column twice the second's share.
void ReviewPane::fitStripColumns() {
    // Each column takes a share of the width after its widest caption, so that
    // where the strip has room for every caption, each shows whole.
    std::array<int, kStripColumns> widest{};
    for (int i = 0; i < kReadingCount; ++i) {
        const QLabel* caption = captions_[static_cast<std::size_t>(i)];
        int& column = widest[static_cast<std::size_t>(i % kStripColumns)];
        column = std::max(column, caption->fontMetrics().horizontalAdvance(caption->text()));
    }
    for (int c = 0; c < kStripColumns; ++c) {
        stripGrid_->setColumnStretch(c, widest[static_cast<std::size_t>(c)]);
    }
}

void ReviewPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && stripGrid_ != nullptr) {
        fitStripColumns();
    }
}

// A drag under way belonged to the spool before, so it ends. An index outside the run, such as -1,
// empties the series and sets spool_ to -1. eventFilter then passes every event on, and
// showAnalysis shows no spool.
void ReviewPane::showSpool(int index) {
    panning_ = false;
    clearStrip();
    if (index < 0 || static_cast<std::size_t>(index) >= run_.spools().size()) {
        spool_ = -1;
        series_.clearAll();
        chart_->setLengthRange(std::nullopt);
        return;
    }
    spool_ = index;
    const auto i = static_cast<std::size_t>(index);
    run_.fillSeries(i, series_);
    // The spool's length range becomes the view's whole extent for zoom and pan.
    view_.setWhole(run_.spools()[i].lengths);
    showView();
    showAnalysis();
}

void ReviewPane::showAnalysis() {
    // analysed_ remembers which spool the analysis holds, so coming back to the tab on the same
    // spool costs nothing.
    if (tabs_->currentWidget() != analysis_ || analysed_ == spool_) {
        return;
    }
    analysed_ = spool_;
    analysis_->showSpool(spool_ < 0
                             ? std::nullopt
                             : std::optional(run_.reportSpool(static_cast<std::size_t>(spool_))),
                         tolerance_);
}

void ReviewPane::showView() {
    const review::LengthSpan shown = view_.shown();
    chart_->setLengthRange(chart::Range{shown.lo, shown.hi});
}

double ReviewPane::lengthAt(double x) const {
    // The shown part as the chart will draw it, so that events that come before the
    // next redraw already see it.
    const QRect area = chart_->dataArea();
    const review::LengthSpan shown = view_.shown();
    // Without a spool or a data area of width 0 there is nothing to map to. This also keeps the
    // division below from dividing by zero.
    if (spool_ < 0 || area.width() <= 0) {
        return shown.lo;
    }
    // Linear from pixels to millimetres. Example: area left 50 and width 400, shown 1000 to 2000
    // mm: x = 250 gives 1000 + 200 / 400 × 1000 = 1500.
    return shown.lo + (x - area.left()) / area.width() * shown.span();
}

void ReviewPane::showReadingsAt(double length) {
    if (spool_ < 0) {
        return;
    }
    const auto reply = run_.replyAt(static_cast<std::size_t>(spool_), length);
    // No reply at that length: the strip empties and the marker hides.
    if (!reply) {
        clearStrip();
        return;
    }
    for (int i = 0; i < kReadingCount; ++i) {
        QLineEdit* value = strip_[static_cast<std::size_t>(i)];
        value->setText(run_.reading(*reply, static_cast<Reading>(i)));
        // Puts the start of a long value in view.
        value->setCursorPosition(0);
    }
    // The marker stands at the reply's own length, not at the cursor's, so it snaps to the reply
    // the strip shows.
    const double at = run_.replyLength(*reply);
    // Two points with the same key make the straight line vertical.
    marker_->point1->setCoords(at, 0.0);
    marker_->point2->setCoords(at, 1.0);
    marker_->setVisible(true);
    // Replots only the marker's buffered layer; the spool's lines are not redrawn.
    chart_->layer(kMarkerLayer)->replot();
}

void ReviewPane::clearStrip() {
    for (QLineEdit* value : strip_) {
        value->clear();
    }
    // Redraws only when the marker was shown, so repeated clears cost no replot.
    if (marker_->visible()) {
        marker_->setVisible(false);
        chart_->layer(kMarkerLayer)->replot();
    }
}

std::optional<double> ReviewPane::markedLength() const {
    if (!marker_->visible()) {
        return std::nullopt;
    }
    return marker_->point1->key();
}

QString ReviewPane::stripText(Reading field) const {
    return strip_[static_cast<std::size_t>(field)]->text();
}

// Returning true from chartEvent keeps the event from the chart; false lets the chart handle it as
// usual.
bool ReviewPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched != chart_ || spool_ < 0) {
        return QWidget::eventFilter(watched, event);
    }
    return callGuarded(true, [this, event] { return chartEvent(event); });
}

bool ReviewPane::chartEvent(QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::Wheel && type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease) {
        return false;
    }
    const QRect area = chart_->dataArea();
    switch (type) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // One notch per 120 units: a delta of 240 zooms two notches. A purely horizontal wheel
        // gives 0, and the event is still taken from the chart.
        const double notches = wheel->angleDelta().y() / kNotch;
        if (notches != 0.0) {
            view_.zoomAt(lengthAt(wheel->position().x()), review::LengthView::notchFactor(notches));
            showView();
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        const QPoint at = press->position().toPoint();
        // A press on the legend drags the legend.
        if (press->button() != Qt::LeftButton || press->modifiers() != Qt::NoModifier ||
            chart_->legendRect().contains(at) || !area.contains(at)) {
            return false;
        }
        panning_ = true;
        panFromX_ = press->position().x();
        // Each move pans from this origin by the whole distance dragged, so the result depends
        // only on where the mouse now is.
        panFrom_ = view_.shown();
        chart_->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (panning_ && (move->buttons() & Qt::LeftButton) && area.width() > 0) {
            // The content follows the mouse. Example: width 400 px and a span of 1000 mm; dragging
            // 100 px to the left gives +250 mm, and the view moves toward greater lengths.
            const double mm = (panFromX_ - move->position().x()) / area.width() * panFrom_.span();
            view_.show(panFrom_);
            view_.panBy(mm);
            showView();
            return true;
        }
        // A move without the left button, or with no data area, ends any pan.
        panning_ = false;
        // The hover runs only with no button held and inside the data area's width. The move still
        // goes on to the chart.
        if (move->buttons() == Qt::NoButton && move->position().x() >= area.left() &&
            move->position().x() <= area.right()) {
            showReadingsAt(lengthAt(move->position().x()));
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Ends a pan and puts the chart's cursor back. Other releases go to the chart.
        if (panning_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            panning_ = false;
            chart_->unsetCursor();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// After setChart the window's own chart is gone. The line boxes are pointed at the pane's chart,
// and the link is disabled before initialize.
ReviewPane& startReview(MainWindow& window, review::ReviewRun run, const report::Tolerance& band,
                        const QString& source) {
    auto* pane = new ReviewPane(std::move(run), band, source);
    window.setChart(pane);
    // The window names what stands in the chart's place after the chart, which is inside.
    pane->setObjectName(QStringLiteral("reviewPane"));
    AuditChart* chart = &pane->chart();
    window.lineBoxToggled = [chart](const LineBox& box, bool checked) {
        applyLineBox(*chart, box, checked);
    };
    window.disableLink();
    window.setWindowTitle(QStringLiteral("Orvanta - %1").arg(QFileInfo(source).fileName()));
    return *pane;
}

// Draws only on the window's own chart. After startReview auditChart() returns none, so nothing is
// added; the review pane drew its own band in its constructor.
void showToleranceBand(MainWindow& window, const report::Tolerance& band) {
    if (AuditChart* chart = window.auditChart()) {
        new ToleranceBand(*chart, band.lower(), band.upper());
    }
}

} // namespace orv
