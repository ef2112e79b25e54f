/*
 * Builds the review window's analysis tab: a selectable summary label above a child widget that
 * paints the histogram and spectrum with the report's drawing functions. showSpool stores the
 * spool and tolerance, works out the figures once, sets the summary text and asks the charts to
 * repaint. The nested Charts widget holds a reference to its owning view and reads those stored
 * members at each paint, so it keeps no state of its own.
 */
#include "app/spoolanalysis.h"

#include "report/analysischarts.h"
#include "report/documents.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orv {

// The two charts, painted afresh at every paint.
class SpoolAnalysisView::Charts : public QWidget {
public:
    explicit Charts(SpoolAnalysisView& view) : QWidget(&view), view_(view) {
        setObjectName(QStringLiteral("spoolCharts"));
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Before the first showSpool, or after one given no spool, only the white ground is
        // painted.
        if (!view_.spool_ || !view_.figures_) {
            return;
        }
        // A 6-pixel margin all round, then each half is cut 6 pixels short of the middle, leaving
        // a 12-pixel gap. For example, 800 by 400 inside the margin is side by side (800 ≥ 560),
        // each chart 394 wide.
        const QRectF all = QRectF(rect()).adjusted(6, 6, -6, -6);
        // Side by side where each gets a landscape half, else one above the other.
        const bool sideBySide = all.width() >= 1.4 * all.height();
        QRectF first = all;
        QRectF second = all;
        if (sideBySide) {
            first.setWidth(all.width() / 2.0 - 6.0);
            second.setLeft(all.left() + all.width() / 2.0 + 6.0);
        } else {
            first.setHeight(all.height() / 2.0 - 6.0);
            second.setTop(all.top() + all.height() / 2.0 + 6.0);
        }
        report::drawHistogram(painter, first, *view_.spool_, *view_.figures_, view_.tolerance_);
        report::drawSpectrum(painter, second, *view_.figures_);
    }

private:
    SpoolAnalysisView& view_;
};

SpoolAnalysisView::SpoolAnalysisView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spoolAnalysis"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("spoolSummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(summary_);
    charts_ = new Charts(*this);
    column->addWidget(charts_, 1);
}

void SpoolAnalysisView::showSpool(std::optional<report::Spool> spool,
                                  const report::Tolerance& tolerance) {
    tolerance_ = tolerance;
    spool_ = std::move(spool);
    // Cleared first so that an empty spool keeps no figures from the spool shown before.
    figures_.reset();
    if (spool_) {
        figures_ = report::figuresOf(*spool_, tolerance_);
    }
    summary_->setText(figures_ ? report::capabilityText(*figures_) + QStringLiteral("\n") +
                                     report::wavesText(*figures_)
                               : QString());
    charts_->update();
}

QString SpoolAnalysisView::summary() const {
    return summary_->text();
}

} // namespace orv
