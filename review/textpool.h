#pragma once
// Texts kept once each: a run of a day shows hundreds of thousands of reading
// texts, most of them the same few widths and speeds again and again. Each
// distinct text gets a number; a reply's readings are ten such numbers.
//
// While texts are added the pool keeps them as strings with an index for
// finding them again; finish() packs them into one buffer and drops the index.

#include "telemetry/readings.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <vector>

namespace orv::review {

class TextPool {
public:
    using Id = std::uint32_t;

    TextPool();
    // The number of `text`, the same for equal texts. Only before finish().
    Id add(const QString& text);
    // The text of `id`; valid until the pool changes or goes.
    [[nodiscard]] QStringView text(Id id) const;
    // Packs the texts; add() may not be called afterwards.
    void finish();
    [[nodiscard]] std::size_t size() const noexcept;
    // Bytes held for the texts, as a measure of the pool's cost.
    [[nodiscard]] std::size_t bytes() const noexcept;

private:
    // Before finish().
    std::vector<QString> texts_;
    QHash<QString, Id> ids_;
    // After finish(): text i is packed_[starts_[i], starts_[i + 1]).
    QString packed_;
    std::vector<std::uint32_t> starts_;
    bool finished_ = false;
};

// The ten reading fields as numbers into a pool.
using ReadingIds = std::array<TextPool::Id, kReadingCount>;

// Reading fields that put every text written to them into a pool, so that the
// texts they hold after each reply can be kept as ten numbers.
class PooledReadings final : public ReadingFields {
public:
    // Every field starts with the empty text. `pool` must outlive this.
    explicit PooledReadings(TextPool& pool);
    void setText(Reading field, const QString& text) override;
    [[nodiscard]] QString text(Reading field) const override;
    [[nodiscard]] const ReadingIds& ids() const noexcept { return ids_; }

private:
    TextPool& pool_;
    ReadingIds ids_{};
};

} // namespace orv::review
