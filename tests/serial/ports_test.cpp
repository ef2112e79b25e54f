#include "serial/ports.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

struct PortsCase {
    const char* name;
    QString extra;
    QStringList system;
    QStringList expected;
};

TEST(ListSerialPorts, ExtraEntriesComeFirstAndNothingIsSortedOrMerged) {
    const PortsCase cases[] = {
        {"nothing", "", {}, {}},
        {"system only", "", {"/dev/port-usb1", "/dev/port-s0"}, {"/dev/port-usb1", "/dev/port-s0"}},
        {"extra in its order",
         "/tmp/b:/tmp/a",
         {"/dev/port-s0"},
         {"/tmp/b", "/tmp/a", "/dev/port-s0"}},
        {"duplicates stay",
         "/dev/port-s0:/dev/port-s0",
         {"/dev/port-s0"},
         {"/dev/port-s0", "/dev/port-s0", "/dev/port-s0"}},
        {"empty entries skipped", ":/tmp/a::", {}, {"/tmp/a"}},
    };
    for (const auto& c : cases) {
        // Written with ":"; Windows separates the names with ";".
        const QString extra = QString(c.extra).replace(u':', portListSeparator());
        EXPECT_EQ(listSerialPorts(extra, c.system), c.expected) << c.name;
    }
}

} // namespace
} // namespace orv
