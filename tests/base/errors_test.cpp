/*
 * Checks that error classes declared with the ORV_ERROR_CLASS macros report a shown class name and
 * carry their message both as a QString and through what(). Each case is thrown through an
 * exception_ptr and caught as the base Error, so className is read through the base.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// The second macro gives a class its own shown name. A class derived from it with the plain macro
// reports its own name, not the parent's.
ORV_ERROR_CLASS(PlainError, Error)
ORV_ERROR_CLASS_SHOWN_AS(RenamedError, Error, "EShownName")
ORV_ERROR_CLASS(DerivedError, RenamedError)

TEST(Errors, carryTheirShownClassNameAndTheirMessageInBothForms) {
    struct Case {
        const char* what;
        std::exception_ptr error;
        const char* className;
    };
    // Non-ASCII text checks that what() holds UTF-8 that converts back to the very same message.
    const QString text = QStringLiteral("Stra\u00DFe 5 \u00B0C");
    for (const Case& c :
         {Case{"own name", std::make_exception_ptr(PlainError(text)), "PlainError"},
          Case{"shown as", std::make_exception_ptr(RenamedError(text)), "EShownName"},
          Case{"derived", std::make_exception_ptr(DerivedError(text)), "DerivedError"}}) {
        SCOPED_TRACE(c.what);
        try {
            std::rethrow_exception(c.error);
        } catch (const Error& e) {
            EXPECT_STREQ(e.className(), c.className);
            EXPECT_EQ(e.message(), text);
            EXPECT_EQ(QString::fromUtf8(e.what()), text);
        }
    }
}

} // namespace
} // namespace orv
