// A port's identity found by its path or by the file a link to it leads to, as
// /dev/serial/by-id links lead to the device.

#include "serial/portidentity.h"
#include "tests/support/scratch.h"

#include <QFile>
#include <gtest/gtest.h>

namespace orv {
namespace {

const PortIdentity kAdapter{0x0403, 0x6001, QStringLiteral("A10K3QZ1")};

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
