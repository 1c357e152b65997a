// The message templates: every outer layer passes these texts on unchanged,
// so a stray space or word here reaches Python and C callers alike.
#include "core/core_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavrel;

struct MessageCase {
    CoreError error;
    std::string text;
};

TEST(CoreError, MessageTexts) {
    const std::vector<MessageCase> cases = {
        {NotFitted{"Call fit(x, y) first."}, "Interpolator not fitted. Call fit(x, y) first."},
        {LengthMismatch{"input", "output", 3, 2}, "input and output must have the same length (3 vs 2)"},
        {LengthMismatch{"x", "y", 0, 12345678901}, "x and y must have the same length (0 vs 12345678901)"},
        {EmptyInput{"x and y"}, "x and y cannot be empty"},
        {NotDistinct{"x values"}, "x values must be distinct"},
        {Message{"epsilon must be positive"}, "epsilon must be positive"},
        {Message{""}, ""},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(to_message(c.error), c.text);
        // A failed result carries the same finished text.
        const Status status(CoreError{c.error});
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.text);
        const Result<double> result(CoreError{c.error});
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.text);
    }
}

}  // namespace
