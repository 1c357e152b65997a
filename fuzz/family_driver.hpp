// Drives one C family with a sequence of calls chosen by the fuzzer's bytes
// and checks what every family promises:
//  - every status is 0 or -1, and -1 always leaves a non-empty message
//    (success leaves an empty one);
//  - a failing call leaves a fitted handle answering bit for bit as before;
//  - a successful interpolating fit reproduces its data at the nodes;
//  - eval_many equals eval point by point, bit for bit, also when the
//    queries and results share a buffer (in place or shifted).
//  - a family's editing calls, where it has them, keep all of the above.
//  - a family that refuses some queries (outside its interval) fails on
//    exactly those, with its message, in eval and at the first such query of
//    an eval_many.
//  - what a family reports (counts, coefficients, nodes, R²) keeps the
//    copies' refusals and the family's own invariants, and a failing call
//    leaves it as it was, bit for bit.
//  - derivative_many and integral_many succeed exactly when every single
//    call does and then equal them bit for bit, in place too; order 0 gives
//    eval's bits; reversed limits negate the integral exactly.
// A family is one Family row; each fuzz target is one family.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/grid.hpp"
#include "tavrel.h"

namespace tavrel::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "oracle violated: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

// A double that is often special: the values interpolators trip on.
inline double consume_double(FuzzedDataProvider& provider) {
    static constexpr double specials[] = {
        0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 3.0, 1e-300, -1e300,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::epsilon(),
    };
    switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return specials[provider.ConsumeIntegralInRange<std::size_t>(0, std::size(specials) - 1)];
        case 1: return static_cast<double>(provider.ConsumeIntegralInRange<int>(-8, 8));  // duplicates
        case 2: return provider.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
        default: return std::bit_cast<double>(provider.ConsumeIntegral<std::uint64_t>());
    }
}

inline std::vector<double> consume_doubles(FuzzedDataProvider& provider, std::size_t count) {
    std::vector<double> values(count);
    for (double& value : values) value = consume_double(provider);
    return values;
}

// The arrays one fit call was given, kept for the reproduction check.
struct FitData {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> dy = {};  // the derivatives, for a family that fits them
};

struct Family {
    const char* name;
    void* (*create)(FuzzedDataProvider&);
    void (*destroy)(void*);
    // Draws arrays, lengths and perhaps null pointers from the provider and
    // calls the family's fit; records what it passed in `data`.
    std::int32_t (*fit)(void* handle, FuzzedDataProvider& provider, FitData& data);
    std::int32_t (*eval)(const void* handle, double x, double* out);
    std::int32_t (*eval_many)(const void* handle, const double* x, std::size_t n, double* out);
    // Whether a successful fit of `data` promises the data back at the nodes,
    // and the tolerance it promises there for node i.
    bool (*reproduces_nodes)(const FitData& data);
    double (*node_tolerance)(const FitData& data, std::size_t i);
    // Whether every batch equals eval point by point; false leaves ascending
    // batches unchecked, for a family whose batches may differ there.
    bool eval_many_equals_eval = true;
    // An editing call of the family (update_y, add_point, ...), if it has
    // any: draws its arguments from the provider and, on success, changes
    // `data` (the data of the handle's last fit and edits) as the edit did.
    std::int32_t (*edit)(void* handle, FuzzedDataProvider& provider, FitData& data) = nullptr;
    // The families below that differ from the common promises say so here;
    // the defaults are those promises.
    // The message with which a fitted handle refuses x, or "" when it gives
    // a value there. nullptr: every x has a value.
    std::string (*refusal)(const void* handle, double x) = nullptr;
    // Whether eval_many equals eval point by point off ascending batches
    // (some batch paths map queries with other roundings).
    bool (*batch_matches_eval)(const void* handle) = nullptr;
    // A failing eval_many may have written the outputs before its failure.
    bool partial_writes_on_failure = false;
    std::size_t max_batch = 24;
};

// A family's derivatives and integrals, on an untyped handle.
struct Calculus {
    std::int32_t (*derivative)(const void* handle, double x, std::int32_t order, double* out);
    std::int32_t (*derivative_many)(const void* handle, const double* x, std::size_t n, std::int32_t order,
                                    double* out);
    std::int32_t (*integral)(const void* handle, double a, double b, double* out);
    std::int32_t (*integral_many)(const void* handle, double a, const double* b, std::size_t n, double* out);
};

// The session's handle as the family's own: the handle itself, unless the
// target keeps it inside a struct of its own (then its handle_of).
template <class Handle>
Handle* plain_handle(const void* handle) {
    return static_cast<Handle*>(const_cast<void*>(handle));
}

// The Calculus row of a C family from its four functions.
template <class Handle, auto derivative, auto derivative_many, auto integral, auto integral_many,
          Handle* (*unwrap)(const void*) = plain_handle<Handle>>
constexpr Calculus calculus_of() {
    return {
        [](const void* h, double x, std::int32_t order, double* out) { return derivative(unwrap(h), x, order, out); },
        [](const void* h, const double* x, std::size_t n, std::int32_t order, double* out) {
            return derivative_many(unwrap(h), x, n, order, out);
        },
        [](const void* h, double a, double b, double* out) { return integral(unwrap(h), a, b, out); },
        [](const void* h, double a, const double* b, std::size_t n, double* out) {
            return integral_many(unwrap(h), a, b, n, out);
        },
    };
}

#define TAVREL_FUZZ_CALCULUS(kind, ...)                                                                     \
    ::tavrel::fuzz::calculus_of<tavrel_##kind, tavrel_##kind##_derivative, tavrel_##kind##_derivative_many, \
                                tavrel_##kind##_integral, tavrel_##kind##_integral_many __VA_OPT__(, ) __VA_ARGS__>()

// What a family reports, read through its C calls and checked against the
// family's invariants (`data`: the handle's last fit, empty unfitted), all
// in one vector for the driver to compare across calls. Run only where the
// last error no longer matters: reading the reports sets it.
using Reports = std::vector<double> (*)(const void* handle, bool fitted, const FitData& data);

inline std::size_t message_size() { return tavrel_last_error(nullptr, 0); }

inline std::string last_error() {
    std::string text(message_size(), '\0');
    tavrel_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}

inline void check_status(std::int32_t status) {
    check(status == 0 || status == -1, "status is 0 or -1");
    if (status == 0) check(message_size() == 1, "success clears the last error");
    if (status == -1) check(message_size() > 1, "failure leaves a message");
}

inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// A leading Newton-form coefficient reported back: the value itself, or,
// after a fit in a scaled coordinate, a value the scaling rounded whose term
// in the interpolant (the difference times term_scale, the x span to the
// coefficient's order) is negligible: below 2^-60 of the interpolant's
// magnitude, the fits' own measure of what cannot matter.
inline bool reported_as(double reported, double value, double term_scale, double magnitude) {
    if (same_bits(reported, value)) return true;
    const double term = std::fabs(reported - value) * term_scale;
    // A magnitude that overflows (derivatives near the largest double over a
    // span as wide) dwarfs any finite term; a term below the normal range has
    // no digits to lose.
    return std::isfinite(term) && (std::isinf(magnitude) || term <= std::max(magnitude * 0x1p-60, 0x1p-1022));
}

// The largest |v|.
inline double largest_magnitude(const std::vector<double>& values) {
    double largest = 0.0;
    for (double v : values) largest = std::max(largest, std::fabs(v));
    return largest;
}

// The span of the finite values (0 for fewer than two).
inline double finite_span(const std::vector<double>& values) {
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (double v : values) {
        if (std::isfinite(v)) {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    return highest > lowest ? highest - lowest : 0.0;
}

// One reported array by its count and its copy, held to the copy's rules:
// a null handle counts 0, a null buffer and a buffer one too long are
// refused, and so is every copy before the fit where the array needs one
// (`available` false); a refused copy writes nothing. Empty when
// unavailable.
template <class Handle>
std::vector<double> read_report(const Handle* handle, std::size_t (*count)(const Handle*),
                                std::int32_t (*copy)(const Handle*, double*, std::size_t), bool available) {
    check(count(nullptr) == 0, "a null handle counts 0");
    const std::size_t n = count(handle);
    std::vector<double> values(n + 1, 12345.0);
    check(copy(handle, nullptr, n) == -1 && last_error() == "out_ptr must be non-null", "a null buffer is refused");
    if (!available) {
        check(copy(handle, values.data(), n) == -1 && last_error().starts_with("Interpolator not fitted. "),
              "an unfitted handle has nothing to copy");
        check(std::all_of(values.begin(), values.end(), [](double v) { return v == 12345.0; }),
              "a refused copy writes nothing");
        return {};
    }
    check(copy(handle, values.data(), n + 1) == -1 &&
              last_error().find(" and output must have the same length (") != std::string::npos,
          "a buffer of another length is refused");
    check(std::all_of(values.begin(), values.end(), [](double v) { return v == 12345.0; }),
          "a refused copy writes nothing");
    check(copy(handle, values.data(), n) == 0 && message_size() == 1, "a copy of count values succeeds");
    check(values[n] == 12345.0, "a copy writes count values and no more");
    values.pop_back();
    return values;
}

class Session {
public:
    Session(const Family& family, Reports reports, Calculus calculus)
        : family_(family), reports_(reports), calculus_(calculus) {}
    ~Session() { family_.destroy(handle_); }

    void run(FuzzedDataProvider& provider) {
        // Families without edits read their steps as before edits existed.
        const int last_step = family_.edit == nullptr ? 6 : 7;
        for (int step = 0; step < 64 && provider.remaining_bytes() > 0; ++step) {
            switch (provider.ConsumeIntegralInRange<int>(0, last_step)) {
                case 0: create(provider); break;
                case 1: destroy(); break;
                case 2: fit(provider); break;
                case 3: evaluate(provider); break;
                case 6: differentiate_or_integrate(provider); break;
                case 7: edit(provider); break;
                default: evaluate_many(provider); break;
            }
        }
    }

private:
    void create(FuzzedDataProvider& provider) {
        destroy();
        handle_ = family_.create(provider);
        if (handle_ != nullptr) {
            check(message_size() == 1, "create clears the last error");
            remember_reports();
        } else {
            check(message_size() > 1, "a refused create leaves a message");
        }
    }

    void destroy() {
        family_.destroy(handle_);
        handle_ = nullptr;
        fitted_ = false;
        data_ = {};
        probes_.clear();
        answers_.clear();
        reported_.clear();
    }

    void fit(FuzzedDataProvider& provider) {
        FitData data;
        void* target = provider.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : handle_;
        const std::int32_t status = family_.fit(target, provider, data);
        check_status(status);
        if (target == nullptr) {
            check(status == -1, "a null handle fails");
            return;
        }
        if (status == 0) {
            fitted_ = true;
            remember_answers(data);
            if (family_.reproduces_nodes(data)) check_nodes(data);
            data_ = std::move(data);
            remember_reports();
        } else {
            check_answers_unchanged();
            check_reports_unchanged();
        }
    }

    void edit(FuzzedDataProvider& provider) {
        FitData data = data_;
        const std::int32_t status = family_.edit(handle_, provider, data);
        check_status(status);
        if (status == 0) {
            check(handle_ != nullptr && fitted_, "only a fitted handle can be edited");
            data_ = std::move(data);
            remember_answers(data_);
            if (family_.reproduces_nodes(data_)) check_nodes(data_);
            remember_reports();
        } else {
            check_answers_unchanged();
            check_reports_unchanged();
        }
    }

    void evaluate(FuzzedDataProvider& provider) {
        const double x = consume_double(provider);
        double out = 12345.0;
        const bool null_out = provider.ConsumeIntegralInRange<int>(0, 15) == 0;
        const std::int32_t status = family_.eval(handle_, x, null_out ? nullptr : &out);
        check_status(status);
        const std::string refused = refusal(x);
        if (status != 0) {
            check(same_bits(out, 12345.0), "a failing eval writes nothing");
            check(handle_ == nullptr || null_out || !fitted_ || !refused.empty(), "eval of a fitted handle succeeds");
            if (handle_ != nullptr && !null_out && fitted_) check(last_error() == refused, "the refusal's message");
        } else {
            check(refused.empty(), "a refused query fails");
        }
        check_answers_unchanged();
    }

    void evaluate_many(FuzzedDataProvider& provider) {
        const std::size_t n = provider.ConsumeIntegralInRange<std::size_t>(0, family_.max_batch);
        std::vector<double> xs = consume_doubles(provider, n);
        std::vector<double> out(n, 12345.0);
        const bool null_input = provider.ConsumeIntegralInRange<int>(0, 15) == 0;
        const std::int32_t status =
            family_.eval_many(handle_, null_input ? nullptr : xs.data(), n, out.data());
        check_status(status);
        // An empty vector may have no buffer: then the pointers are null too.
        const bool buffers = !null_input && xs.data() != nullptr && out.data() != nullptr;
        if (handle_ != nullptr && buffers && fitted_ && family_.refusal != nullptr) {
            std::string first_refusal;
            for (double x : xs) {
                first_refusal = refusal(x);
                if (!first_refusal.empty()) break;
            }
            check((status != 0) == !first_refusal.empty(), "eval_many fails exactly on a refused query");
            if (status != 0) check(last_error() == first_refusal, "eval_many names its first refused query");
        }
        if (status != 0) {
            if (!family_.partial_writes_on_failure) {
                for (double value : out) check(same_bits(value, 12345.0), "a failing eval_many writes nothing");
            }
            return;
        }
        const bool pointwise = family_.batch_matches_eval == nullptr || family_.batch_matches_eval(handle_);
        if (pointwise && (family_.eval_many_equals_eval || !tavrel::is_ascending(xs))) {
            for (std::size_t i = 0; i < n; ++i) {
                double single = 0.0;
                check(family_.eval(handle_, xs[i], &single) == 0, "eval succeeds where eval_many did");
                check(same_bits(single, out[i]), "eval_many equals eval");
            }
        }
        // The same queries with the results written over them, or shifted
        // against them by up to three places.
        const int shift = provider.ConsumeIntegralInRange<int>(-3, 3);
        std::vector<double> shared(n + 6, 12345.0);
        std::copy(xs.begin(), xs.end(), shared.begin() + 3);
        double* output = shared.data() + 3 + shift;
        check(family_.eval_many(handle_, shared.data() + 3, n, output) == 0, "eval_many succeeds in place");
        for (std::size_t i = 0; i < n; ++i) check(same_bits(output[i], out[i]), "in place equals separate buffers");
    }

    // One batch of derivatives or integrals, replayed call by call.
    void differentiate_or_integrate(FuzzedDataProvider& provider) {
        const bool derivatives = provider.ConsumeBool();
        std::int32_t order = provider.ConsumeIntegralInRange<std::int32_t>(-1, 4);
        if (provider.ConsumeIntegralInRange<int>(0, 15) == 0) order = 1000000000;
        const double a = consume_double(provider);
        const std::size_t n = provider.ConsumeIntegralInRange<std::size_t>(0, family_.max_batch);
        const std::vector<double> xs = consume_doubles(provider, n);
        std::vector<double> out(n, 12345.0);
        const std::int32_t status = derivatives ? calculus_.derivative_many(handle_, xs.data(), n, order, out.data())
                                                : calculus_.integral_many(handle_, a, xs.data(), n, out.data());
        check_status(status);
        if (handle_ == nullptr || !fitted_ || (derivatives && order < 0)) {
            check(status != 0, "a null or unfitted handle, or a negative order, fails");
        }
        // Order 0 is the values: its batch is held to single calls where
        // eval_many is (some batch paths round otherwise, see Family).
        const bool pointwise =
            !(derivatives && order == 0) ||
            ((family_.batch_matches_eval == nullptr || handle_ == nullptr || family_.batch_matches_eval(handle_)) &&
             (family_.eval_many_equals_eval || !tavrel::is_ascending(xs)));
        bool every_single_succeeds = true;
        for (std::size_t i = 0; i < n; ++i) {
            double single = 12345.0;
            const std::int32_t single_status = derivatives ? calculus_.derivative(handle_, xs[i], order, &single)
                                                           : calculus_.integral(handle_, a, xs[i], &single);
            check_status(single_status);
            if (single_status != 0) {
                check(same_bits(single, 12345.0), "a failing single call writes nothing");
                every_single_succeeds = false;
                continue;
            }
            if (status == 0 && pointwise && !same_bits(single, out[i])) {
                std::fprintf(stderr, "%s from %a, order %d, at %a: batch %a, single %a\n",
                             derivatives ? "derivative" : "integral", a, order, xs[i], out[i], single);
                fail("a batch equals its single calls");
            }
            if (derivatives && order == 0) {
                double value = 0.0;
                check(family_.eval(handle_, xs[i], &value) == 0, "eval succeeds where order 0 does");
                check(same_bits(value, single), "order 0 is eval");
            }
            if (!derivatives) {
                double reversed = 0.0;
                check(calculus_.integral(handle_, xs[i], a, &reversed) == 0, "reversed limits succeed too");
                check(same_bits(reversed, -single) || (std::isnan(reversed) && std::isnan(single)) ||
                          (reversed == 0.0 && single == 0.0),
                      "reversed limits negate the integral");
            }
        }
        if (handle_ != nullptr && fitted_ && xs.data() != nullptr && !(derivatives && order < 0)) {
            check((status == 0) == every_single_succeeds, "a batch fails exactly when a single call does");
        }
        if (status != 0) {
            if (!family_.partial_writes_on_failure) {
                for (double value : out) check(same_bits(value, 12345.0), "a failing batch writes nothing");
            }
        } else {
            std::vector<double> shared(xs);
            const std::int32_t in_place = derivatives
                                              ? calculus_.derivative_many(handle_, shared.data(), n, order, shared.data())
                                              : calculus_.integral_many(handle_, a, shared.data(), n, shared.data());
            check(in_place == 0, "a batch succeeds in place");
            for (std::size_t i = 0; i < n; ++i) check(same_bits(shared[i], out[i]), "in place equals separate buffers");
        }
        check_answers_unchanged();
    }

    std::string refusal(double x) const {
        if (handle_ == nullptr || !fitted_ || family_.refusal == nullptr) return {};
        return family_.refusal(handle_, x);
    }

    // Probe points: the nodes, their midpoints and points outside, less those
    // the family refuses.
    void remember_answers(const FitData& data) {
        probes_.assign(data.x.begin(), data.x.end());
        for (std::size_t i = 1; i < data.x.size(); ++i) probes_.push_back(0.5 * (data.x[i - 1] + data.x[i]));
        probes_.push_back(-1e6);
        probes_.push_back(1e6);
        std::erase_if(probes_, [this](double x) { return !refusal(x).empty(); });
        answers_.resize(probes_.size());
        for (std::size_t i = 0; i < probes_.size(); ++i) {
            check(family_.eval(handle_, probes_[i], &answers_[i]) == 0, "a fitted handle evaluates");
        }
    }

    void check_answers_unchanged() {
        if (handle_ == nullptr || !fitted_) return;
        for (std::size_t i = 0; i < probes_.size(); ++i) {
            double value = 0.0;
            check(family_.eval(handle_, probes_[i], &value) == 0, "a fitted handle evaluates");
            check(same_bits(value, answers_[i]), "a failing call changes nothing");
        }
    }

    void remember_reports() {
        if (reports_ != nullptr && handle_ != nullptr) reported_ = reports_(handle_, fitted_, data_);
    }

    void check_reports_unchanged() {
        if (reports_ == nullptr || handle_ == nullptr) return;
        const std::vector<double> now = reports_(handle_, fitted_, data_);
        check(now.size() == reported_.size() && std::equal(now.begin(), now.end(), reported_.begin(), same_bits),
              "a failing call leaves the reports as they were");
    }

    void check_nodes(const FitData& data) {
        for (std::size_t i = 0; i < data.x.size(); ++i) {
            double value = 0.0;
            check(family_.eval(handle_, data.x[i], &value) == 0, "a fitted handle evaluates");
            if (!same_bits(value, data.y[i]) && !(std::fabs(value - data.y[i]) <= family_.node_tolerance(data, i))) {
                for (std::size_t k = 0; k < data.x.size(); ++k) {
                    std::fprintf(stderr, "x[%zu] = %a, y[%zu] = %a\n", k, data.x[k], k, data.y[k]);
                }
                std::fprintf(stderr, "at node %zu: %a\n", i, value);
                fail("data reproduced at the nodes");
            }
        }
    }

    const Family& family_;
    Reports reports_;
    Calculus calculus_;
    void* handle_ = nullptr;
    bool fitted_ = false;
    FitData data_;  // of the last successful fit and the edits since
    std::vector<double> probes_;
    std::vector<double> answers_;
    std::vector<double> reported_;  // what reports_ read after the last change
};

inline int run_family(const Family& family, Calculus calculus, const std::uint8_t* bytes, std::size_t size,
                      Reports reports = nullptr) {
    FuzzedDataProvider provider(bytes, size);
    Session session(family, reports, calculus);
    session.run(provider);
    return 0;
}

// x and y of possibly different lengths, the arrays as long as the longer one
// (a caller's array is never shorter than the length it states), and now and
// then a null pointer.
struct XYArguments {
    std::vector<double> x;
    std::vector<double> y;
    std::size_t x_len;
    std::size_t y_len;
    bool null_x;
    bool null_y;

    explicit XYArguments(FuzzedDataProvider& provider) {
        x_len = provider.ConsumeIntegralInRange<std::size_t>(0, 12);
        y_len = provider.ConsumeIntegralInRange<int>(0, 7) == 0 ? provider.ConsumeIntegralInRange<std::size_t>(0, 12)
                                                                : x_len;
        const std::size_t longer = std::max(x_len, y_len);
        x = consume_doubles(provider, longer);
        y = consume_doubles(provider, longer);
        null_x = provider.ConsumeIntegralInRange<int>(0, 31) == 0;
        null_y = provider.ConsumeIntegralInRange<int>(0, 31) == 0;
    }
    const double* x_ptr() const { return null_x ? nullptr : x.data(); }
    const double* y_ptr() const { return null_y ? nullptr : y.data(); }
    FitData fit_data() const {
        return {std::vector<double>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(x_len)),
                std::vector<double>(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(x_len))};
    }
};

}  // namespace tavrel::fuzz
