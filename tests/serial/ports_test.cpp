/*
 * Checks that listSerialPorts puts the colon-separated extra entries first, in their given order,
 * then the system entries as given. Duplicates are kept and empty pieces between colons are
 * dropped.
 */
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
        {"extra in its order", "/tmp/b:/tmp/a", {"/dev/port-s0"}, {"/tmp/b", "/tmp/a", "/dev/port-s0"}},
        {"duplicates stay",
         "/dev/port-s0:/dev/port-s0",
         {"/dev/port-s0"},
         {"/dev/port-s0", "/dev/port-s0", "/dev/port-s0"}},
        {"empty entries skipped", ":/tmp/a::", {}, {"/tmp/a"}},
    };
    for (const auto& c : cases) {
        // Each case's name labels its failure.
        EXPECT_EQ(listSerialPorts(c.extra, c.system), c.expected) << c.name;
    }
}

} // namespace
} // namespace orv
