#include "mqtt/ipv6.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace orv {

// InetPtonW only reads the text: it needs no WSAStartup.
bool isIpv6Address(const QString& text) {
    IN6_ADDR address{};
    const std::wstring wide = text.toStdWString();
    return InetPtonW(AF_INET6, wide.c_str(), &address) == 1;
}

} // namespace orv
