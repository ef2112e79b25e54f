/*
 * Interns reading texts. Each distinct text gets the next sequential id the first time it is
 * added, and equal texts share that id. finish() copies every text into one packed string with a
 * start offset per id, after which text() slices the packed buffer instead of indexing the string
 * list. PooledReadings writes each field through the pool and keeps only the ten ids.
 */
#include "review/textpool.h"

#include "base/errors.h"

#include <limits>

namespace orv::review {

TextPool::TextPool() {
    (void)add(QString()); // id 0: the empty text every reading field starts with
}

TextPool::Id TextPool::add(const QString& text) {
    const auto found = ids_.constFind(text);
    if (found != ids_.cend()) {
        return *found;
    }
    // An id is the index into texts_, so the count must stay within Id's range. finish() empties
    // ids_, so after it even a text added earlier reaches this throw.
    if (finished_ || texts_.size() >= std::numeric_limits<Id>::max()) {
        throw RangeError(QStringLiteral("The text pool takes no more texts"));
    }
    const auto id = static_cast<Id>(texts_.size());
    texts_.push_back(text);
    ids_.insert(text, id);
    return id;
}

QStringView TextPool::text(Id id) const {
    if (!finished_) {
        return texts_.at(id);
    }
    const std::uint32_t start = starts_.at(id);
    // starts_ has one entry more than there are texts, so id + 1 is always the end. For the texts
    // "", "5 mm", starts_ is {0, 0, 4}, and id 1 slices [0, 4).
    return QStringView(packed_).sliced(start, starts_.at(id + 1) - start);
}

void TextPool::finish() {
    if (finished_) {
        return;
    }
    qsizetype total = 0;
    for (const QString& t : texts_) {
        total += t.size();
    }
    // Offsets are stored as 32-bit values, so the total length of all texts must fit in one.
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw RangeError(QStringLiteral("The text pool holds too many characters to pack"));
    }
    packed_.reserve(total);
    starts_.reserve(texts_.size() + 1);
    for (const QString& t : texts_) {
        starts_.push_back(static_cast<std::uint32_t>(packed_.size()));
        packed_ += t;
    }
    starts_.push_back(static_cast<std::uint32_t>(packed_.size()));
    // The hash and the string list are emptied to free their memory; text() now reads only packed_
    // and starts_.
    ids_ = {};
    texts_ = {};
    finished_ = true;
}

std::size_t TextPool::size() const noexcept {
    // starts_ holds the extra end offset, so it counts one more entry than there are texts.
    return finished_ ? starts_.size() - 1 : texts_.size();
}

std::size_t TextPool::bytes() const noexcept {
    if (finished_) {
        return static_cast<std::size_t>(packed_.capacity()) * sizeof(QChar) +
               starts_.capacity() * sizeof(std::uint32_t);
    }
    std::size_t total = texts_.capacity() * sizeof(QString);
    for (const QString& t : texts_) {
        total += static_cast<std::size_t>(t.capacity()) * sizeof(QChar);
    }
    return total;
}

PooledReadings::PooledReadings(TextPool& pool) : pool_(pool) {}

void PooledReadings::setText(Reading field, const QString& text) {
    ids_[static_cast<std::size_t>(field)] = pool_.add(text);
}

QString PooledReadings::text(Reading field) const {
    return pool_.text(ids_[static_cast<std::size_t>(field)]).toString();
}

} // namespace orv::review
