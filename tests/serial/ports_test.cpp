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
        {"system only", "", {"/dev/ttyUSB1", "/dev/ttyS0"}, {"/dev/ttyUSB1", "/dev/ttyS0"}},
        {"extra in its order", "/tmp/b:/tmp/a", {"/dev/ttyS0"}, {"/tmp/b", "/tmp/a", "/dev/ttyS0"}},
        {"duplicates stay",
         "/dev/ttyS0:/dev/ttyS0",
         {"/dev/ttyS0"},
         {"/dev/ttyS0", "/dev/ttyS0", "/dev/ttyS0"}},
        {"empty entries skipped", ":/tmp/a::", {}, {"/tmp/a"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listSerialPorts(c.extra, c.system), c.expected) << c.name;
    }
}

} // namespace
} // namespace orv
