// The chart on the Graph page and the check boxes that show and hide its lines.

#include "app/formMain.h"
#include "app/guard.h"
#include "graph/auditchart.h"

#include <QCheckBox>

namespace orv {

void TfrmMain::setupChart() {
    chart_ = new AuditChart(series);
    chart_->setObjectName(QStringLiteral("RtGraph2D1"));
    // A redraw that fails ends quietly, as any other handler does.
    chart_->setErrorHandler([](const std::exception_ptr& error) { handleException(error); });
    setChart(chart_);

    // Each box's handler gives its state to its lines and axis, in the box's order.
    lineBoxClicked = [this](QCheckBox& box) {
        if (chart_ == nullptr) {
            return;
        }
        for (const LineBox& entry : kLineBoxes) {
            if (box.objectName() == QLatin1String(entry.name)) {
                applyLineBox(*chart_, entry, box.isChecked());
                return;
            }
        }
    };
}

} // namespace orv
