/*
 * Turns a CoreError into its finished message: a visitor picks the wording for the kind held, and
 * join assembles the pieces.
 */
#include "core_error.hpp"

#include <string_view>

namespace tavrel {

namespace {

// Inherits each lambda's call operator, so overload resolution selects the one for the held kind.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;  // clang 14 has no aggregate deduction

std::string join(std::initializer_list<std::string_view> parts) {
    std::string text;
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    text.reserve(size);
    for (std::string_view part : parts) text.append(part);
    return text;
}

}  // namespace

std::string to_message(CoreError error) {
    // error is an lvalue here, so the lambdas can take non-const references and Message's text can
    // be moved out.
    return std::visit(
        Overloaded{
            [](NotFitted& e) { return join({"Interpolator not fitted. ", e.hint}); },
            [](LengthMismatch& e) {
                // The to_string temporaries outlive the join call, so its views stay valid.
                return join({e.name_a, " and ", e.name_b, " must have the same length (",
                             std::to_string(e.len_a), " vs ", std::to_string(e.len_b), ")"});
            },
            [](EmptyInput& e) { return join({e.what, " cannot be empty"}); },
            [](NotDistinct& e) { return join({e.what, " must be distinct"}); },
            [](ContainsNaN& e) { return join({e.what, " must not be NaN"}); },
            [](Message& e) { return std::move(e.text); },
        },
        error);
}

}  // namespace tavrel
