#pragma once
// Cutting a status reply into its key:value fields.
//
// A status reply begins with "ok"; each field follows as one space, a key, a
// colon and a value. Only the first 256 characters of a reply are examined.
// A field runs from its key to the last space before the next colon, so a
// value may hold spaces and a key may not; the last field runs to the end of
// the examined text, line end included. Fields separated by more than one
// space, or a colon that follows the previous colon with no space between,
// give texts whose key matches nothing (or empty texts); the decoder trims
// and ignores them.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace orv {

// True when the first two characters are "ok" (lower case, at the very start).
[[nodiscard]] bool isStatusReply(QStringView reply) noexcept;

// Hands each field of `reply` to `onField`, in order. The views point into
// `reply`. An exception thrown by `onField` ends the splitting.
void forEachField(QStringView reply, const std::function<void(QStringView)>& onField);

// The fields of `reply` as texts.
[[nodiscard]] QStringList splitFields(QStringView reply);

} // namespace orv
