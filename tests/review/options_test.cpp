// The window's options: a review, the tolerance band, and what is left for its switches.

#include "review/options.h"

#include <gtest/gtest.h>

namespace orv::review {
namespace {

// Builds a QStringList from UTF-8 literals so each case can spell its arguments inline; an empty
// list gives an empty QStringList.
QStringList words(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* w : list) {
        out.append(QString::fromUtf8(w));
    }
    return out;
}

TEST(WindowOptions, ReadsAReviewTheBandAndLeavesTheRest) {
    struct Case {
        QStringList arguments;
        std::optional<QString> file;
        std::optional<double> nominal; // none: no band
        double tolerance;
        QStringList rest;
    };
    // Both the "--name value" and "--name=value" forms are accepted. A review, or either band
    // option alone, gives a band with nominal 1.75 and tolerance 0.05 unless one of them is given:
    // "--nominal=2.5" keeps tolerance 0.05. Words the parser does not know, such as "-debug x",
    // pass into rest in their order.
    const Case cases[] = {
        {{}, {}, {}, 0, {}},
        {words({"-debug", "x"}), {}, {}, 0, words({"-debug", "x"})},
        // The file is the option's value, never a switch of the window.
        {words({"--review", "/debug"}), QStringLiteral("/debug"), 1.75, 0.05, {}},
        {words({"--review=a.txt", "--nominal", "1.5", "--tolerance=0.125", "-debug"}),
         QStringLiteral("a.txt"), 1.5, 0.125, words({"-debug"})},
        // Without a review the band is there only when asked for.
        {words({"--tolerance", "0"}), {}, 1.75, 0, {}},
        {words({"--nominal=2.5"}), {}, 2.5, 0.05, {}},
    };
    for (const Case& c : cases) {
        // The cases have no names, so each failure is labelled with its argument line joined by
        // spaces.
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const auto parsed = parseWindowArguments(c.arguments);
        // A parse that yields an error ends the test here, before std::get could throw on the
        // wrong alternative.
        ASSERT_TRUE(std::holds_alternative<WindowOptions>(parsed));
        const auto& options = std::get<WindowOptions>(parsed);
        EXPECT_EQ(options.reviewFile, c.file);
        EXPECT_EQ(options.rest, c.rest);
        // Presence is compared first, so band is dereferenced only when both sides agree that a
        // band exists.
        ASSERT_EQ(options.band.has_value(), c.nominal.has_value());
        if (c.nominal) {
            EXPECT_EQ(options.band->nominal, *c.nominal);
            EXPECT_EQ(options.band->tolerance, c.tolerance);
        }
    }
}

// Each wrong call must yield a WindowArgumentError with exactly this text. An empty "--review="
// counts as a missing file. The nominal must be above 0, while a tolerance of 0 is allowed. The
// rejected text is quoted as given, decimal comma included.
TEST(WindowOptions, AWrongCallSaysWhy) {
    struct Case {
        QStringList arguments;
        const char* message;
    };
    const Case cases[] = {
        {words({"--review"}), "--review needs a file"},
        {words({"--review="}), "--review needs a file"},
        {words({"--review", "a", "--review=b"}), "--review is given twice"},
        {words({"--review", "a", "--nominal"}), "--nominal needs a value"},
        {words({"--nominal", "0"}), "the nominal width must be a number of millimetres above 0, "
                                    "not \"0\""},
        {words({"--nominal", "1,75"}), "the nominal width must be a number of millimetres above "
                                       "0, not \"1,75\""},
        {words({"--tolerance=-0.5"}), "the tolerance must be a number of millimetres 0 or above, "
                                      "not \"-0.5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const auto parsed = parseWindowArguments(c.arguments);
        ASSERT_TRUE(std::holds_alternative<WindowArgumentError>(parsed));
        EXPECT_EQ(std::get<WindowArgumentError>(parsed).message, QString::fromUtf8(c.message));
    }
}

} // namespace
} // namespace orv::review
