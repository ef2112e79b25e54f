// Which port a vanished device is reopened at.

#include "serial/portidentity.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

const PortIdentity kAdapter{0x0403, 0x6001, QStringLiteral("A10K3QZ1")};

TEST(PortToReopen, TheSamePathFirstElseTheOneAdapterWithTheSameIdentity) {
    const PortIdentity noSerial{0x0403, 0x6001, QString()};
    const PortIdentity otherSerial{0x0403, 0x6001, QStringLiteral("B77")};
    const PortEntry moved{QStringLiteral("/dev/ttyUSB1"), kAdapter};
    struct Case {
        const char* name;
        bool pathExists;
        PortIdentity identity;
        QList<PortEntry> ports;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"the same path is back", true, kAdapter, {moved}, QStringLiteral("/dev/ttyUSB0")},
        {"the same path, no identity", true, {}, {}, QStringLiteral("/dev/ttyUSB0")},
        {"the adapter came back under another name",
         false,
         kAdapter,
         {{QStringLiteral("/dev/ttyS0"), {}}, {QStringLiteral("/dev/ttyUSB2"), otherSerial}, moved},
         QStringLiteral("/dev/ttyUSB1")},
        {"no serial number: any adapter of the make could be it",
         false,
         noSerial,
         {{QStringLiteral("/dev/ttyUSB1"), noSerial}},
         std::nullopt},
        {"two ports claim the identity",
         false,
         kAdapter,
         {moved, {QStringLiteral("/dev/ttyUSB3"), kAdapter}},
         std::nullopt},
        {"the adapter is not back",
         false,
         kAdapter,
         {{QStringLiteral("/dev/ttyUSB2"), otherSerial}},
         std::nullopt},
        {"nothing listed", false, kAdapter, {}, std::nullopt},
        {"no identity at all", false, {}, {{QStringLiteral("/dev/ttyS0"), {}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portToReopen(QStringLiteral("/dev/ttyUSB0"), c.pathExists, c.identity, c.ports),
                  c.chosen)
            << c.name;
    }
}

TEST(IdentityFromInstanceId, TheUsbIdsAndTheSerialNumberTheDeviceGaveItself) {
    const std::pair<const char*, PortIdentity> cases[] = {
        {"USB\\VID_0403&PID_6001\\A10K3QZ1", kAdapter},
        {"usb\\vid_0403&pid_6001\\A10K3QZ1", kAdapter},
        // A composite device's interface: the ids, the serial number is its parent's.
        {"USB\\VID_2341&PID_0043&MI_00\\6&3A1B2C3D&0&0000", {0x2341, 0x0043, QString()}},
        // No serial number: the system made the last part up.
        {"USB\\VID_1A86&PID_7523\\5&2E0A1F4&0&2", {0x1a86, 0x7523, QString()}},
        {"FTDIBUS\\VID_0403+PID_6001+A10K3QZ1A\\0000", {}},
        {"ACPI\\PNP0501\\1", {}},
        {"USB\\VID_04X3&PID_6001\\A1", {std::nullopt, 0x6001, QStringLiteral("A1")}},
        {"", {}},
    };
    for (const auto& [id, identity] : cases) {
        EXPECT_EQ(identityFromInstanceId(QString::fromLatin1(id)), identity) << id;
    }
}

} // namespace
} // namespace orv
