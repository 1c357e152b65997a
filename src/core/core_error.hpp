// Errors of the numerical cores: a tagged value with one message template
// per kind, and the result type that every core operation returns.
//
// Failures are values. A core operation hands back either its value or the
// finished message text; the outer layers only pass that text on (Python:
// ValueError, C: LAST_ERROR), so the templates live here and nowhere else.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavrel {

// "Interpolator not fitted. {hint}"
struct NotFitted {
    const char* hint;
};

// "{name_a} and {name_b} must have the same length ({len_a} vs {len_b})"
struct LengthMismatch {
    const char* name_a;
    const char* name_b;
    std::size_t len_a;
    std::size_t len_b;
};

// "{what} cannot be empty"
struct EmptyInput {
    const char* what;
};

// "{what} must be distinct"
struct NotDistinct {
    const char* what;
};

// "{what} must not be NaN"
struct ContainsNaN {
    const char* what;
};

// A text composed where the failure arose; passed on unchanged.
struct Message {
    std::string text;
};

using CoreError = std::variant<NotFitted, LengthMismatch, EmptyInput, NotDistinct, ContainsNaN, Message>;

// The only place that knows the templates. Consumes the error so that the
// text of a Message is moved, not copied.
std::string to_message(CoreError error);

// The instances raised across the library; cores and outer layers take their
// wording from here.
namespace errors {
inline constexpr const char* fit_xy_hint = "Call fit(x, y) first.";
inline constexpr const char* fit_xy_dy_hint = "Call fit(x, y, dy) first.";
inline constexpr const char* fit_y_hint = "Call fit(y) first.";

inline NotFitted not_fitted(const char* hint) { return {hint}; }
inline LengthMismatch input_output_mismatch(std::size_t inputs, std::size_t outputs) {
    return {"input", "output", inputs, outputs};
}
inline LengthMismatch x_y_mismatch(std::size_t x_len, std::size_t y_len) {
    return {"x", "y", x_len, y_len};
}
inline EmptyInput x_and_y_empty() { return {"x and y"}; }
// Hermite's fit takes three arrays; a mismatch reports the larger of the y
// and dy counts against x.
inline LengthMismatch x_y_dy_mismatch(std::size_t x_len, std::size_t y_len, std::size_t dy_len) {
    return {"x", "y/dy", x_len, y_len > dy_len ? y_len : dy_len};
}
inline EmptyInput x_y_dy_empty() { return {"x, y, and dy"}; }
inline NotDistinct x_values_not_distinct() { return {"x values"}; }
inline ContainsNaN x_values_nan() { return {"x values"}; }
}  // namespace errors

template <class E>
concept CoreErrorKind = std::is_constructible_v<CoreError, E&&>;

// Either a value or the finished text of a failure. There is no partial
// result: callers test ok() and then take one or the other.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <CoreErrorKind E>
    Result(E&& error)
        : state_(std::in_place_index<1>, to_message(CoreError(std::forward<E>(error)))) {}

    bool ok() const noexcept { return state_.index() == 0; }
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    const std::string& error() const& { return std::get<1>(state_); }
    std::string& error() & { return std::get<1>(state_); }

private:
    std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    template <CoreErrorKind E>
    Result(E&& error) : message_(to_message(CoreError(std::forward<E>(error)))), failed_(true) {}

    bool ok() const noexcept { return !failed_; }
    const std::string& error() const& { return message_; }
    std::string& error() & { return message_; }

private:
    std::string message_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace tavrel
