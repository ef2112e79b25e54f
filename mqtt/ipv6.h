#pragma once
// Whether a text is an IPv6 address, as the system's inet_pton reads one; one file
// per platform.

#include <QString>

namespace orv {

[[nodiscard]] bool isIpv6Address(const QString& text);

} // namespace orv
