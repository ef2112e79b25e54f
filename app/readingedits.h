#pragma once
// The ten reading fields of the Log page as the decoder sees them.

#include "telemetry/readings.h"

#include <QLineEdit>
#include <QPointer>
#include <array>

namespace orv {

class ReadingEdits final : public ReadingFields {
public:
    // One edit per field, in the order of orv::Reading. The edits belong to the window.
    explicit ReadingEdits(const std::array<QLineEdit*, kReadingCount>& edits);

    void setText(Reading field, const QString& text) override;
    [[nodiscard]] QString text(Reading field) const override;

private:
    std::array<QPointer<QLineEdit>, kReadingCount> edits_;
};

} // namespace orv
