#pragma once
// The tolerance band on an audit chart: the widths from the lower to the upper
// limit shaded across the data area, with a thin line at each limit, under the
// grid and the lines. It follows the width axis as that axis changes its range.

#include "graph/auditchart.h"

namespace orv {

class ToleranceBand : public QCPLayerable {
    Q_OBJECT

public:
    static constexpr QRgb kFill = 0x3000A0A0;
    static constexpr QRgb kEdge = 0xFF008080;

    // Lies on `chart`, which owns it and draws it from then on. `lower` <= `upper`, mm.
    ToleranceBand(AuditChart& chart, double lower, double upper);

    [[nodiscard]] double lower() const noexcept { return lower_; }
    [[nodiscard]] double upper() const noexcept { return upper_; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;

private:
    AuditChart& chart_;
    double lower_;
    double upper_;
};

} // namespace orv
