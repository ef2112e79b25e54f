#pragma once
// The ten reading fields of the Log page, in the order of the field table.
// The decoder writes a value into its field and reads it back before
// converting it; a widget behind this interface may change the text (the
// operator can type into it), so the value read back is what is converted.

#include <QString>
#include <array>

namespace orv {

enum class Reading {
    Duration,      // "D"
    Length,        // "L"
    CurrentWidth,  // "Fil"
    AverageWidth,  // "Avg"
    MinimumWidth,  // "Mn"
    MaximumWidth,  // "Mx"
    ExtruderSpeed, // "E"
    PullerSpeed,   // "P"
    WinderSpeed,   // "W"
    Temperature,   // "T0"
};
inline constexpr int kReadingCount = 10;

class ReadingFields {
public:
    virtual ~ReadingFields() = default;
    virtual void setText(Reading field, const QString& text) = 0;
    [[nodiscard]] virtual QString text(Reading field) const = 0;
};

// Reading fields held in memory, for the command-line tool and tests.
class MemoryReadings final : public ReadingFields {
public:
    void setText(Reading field, const QString& text) override {
        texts_[static_cast<int>(field)] = text;
    }
    [[nodiscard]] QString text(Reading field) const override {
        return texts_[static_cast<int>(field)];
    }

private:
    std::array<QString, kReadingCount> texts_;
};

} // namespace orv
