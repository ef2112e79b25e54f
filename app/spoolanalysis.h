#pragma once
// A spool's histogram and spectrum in the review window, drawn by the quality
// report's own charts: side by side where the view is wide, one above the other
// where it is not, under a line of the spool's capability and components.

#include "report/figures.h"
#include "report/spools.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace orv {

class SpoolAnalysisView : public QWidget {
    Q_OBJECT

public:
    explicit SpoolAnalysisView(QWidget* parent = nullptr);

    // Shows `spool`'s figures against `tolerance`; nothing when it is none.
    void showSpool(std::optional<report::Spool> spool, const report::Tolerance& tolerance);
    [[nodiscard]] const std::optional<report::SpoolFigures>& figures() const { return figures_; }
    // The line above the charts.
    [[nodiscard]] QString summary() const;

private:
    class Charts;

    QLabel* summary_ = nullptr;
    Charts* charts_ = nullptr;
    std::optional<report::Spool> spool_;
    std::optional<report::SpoolFigures> figures_;
    report::Tolerance tolerance_;
};

} // namespace orv
