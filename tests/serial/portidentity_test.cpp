// Which port a vanished device is reopened at.

#include "serial/portidentity.h"
#include "tests/support/scratch.h"

#include <QFile>
#include <gtest/gtest.h>

namespace orv {
namespace {

// The identity shared by the cases below and by the identityOf test.
const PortIdentity kAdapter{0x0403, 0x6001, QStringLiteral("A10K3QZ1")};

// If the old path exists, it is chosen whatever the identity or the list. Otherwise the one listed
// port whose identity matches exactly, serial number included, is chosen. A blank serial number,
// two matching ports or no match give nothing.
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
        // Every case asks about /dev/ttyUSB0; the entry named moved lists the same adapter under
        // /dev/ttyUSB1.
        EXPECT_EQ(portToReopen(QStringLiteral("/dev/ttyUSB0"), c.pathExists, c.identity, c.ports),
                  c.chosen)
            << c.name;
    }
}

// An empty regular file stands as the device, with a symbolic link to it. identityOf returns the
// listed identity for both paths, and an empty PortIdentity for a path that is not listed.
TEST(IdentityOf, FindsThePortByItsPathOrByTheFileALinkLeadsTo) {
    const QString folder = test::freshFolder();
    const QString device = folder + QStringLiteral("ttyUSB0");
    const QString byId = folder + QStringLiteral("usb-adapter-port0");
    {
        QFile file(device);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(device, byId));
    const QList<PortEntry> ports{{folder + QStringLiteral("ttyS0"), {}}, {device, kAdapter}};
    EXPECT_EQ(identityOf(device, ports), kAdapter);
    EXPECT_EQ(identityOf(byId, ports), kAdapter);
    EXPECT_EQ(identityOf(folder + QStringLiteral("ttyUSB9"), ports), PortIdentity{});
}

} // namespace
} // namespace orv
