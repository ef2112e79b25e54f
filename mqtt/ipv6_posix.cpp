/*
 * Tells whether text is an IPv6 address using POSIX inet_pton on its UTF-8 bytes.
 */
#include "mqtt/ipv6.h"

#include <arpa/inet.h>

namespace orv {

bool isIpv6Address(const QString& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.toUtf8().constData(), &address) == 1;
}

} // namespace orv
