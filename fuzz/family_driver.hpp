// Drives one C family with a sequence of calls chosen by the fuzzer's bytes
// and checks what every family promises:
//  - every status is 0 or -1, and -1 always leaves a non-empty message
//    (success leaves an empty one);
//  - a failing call leaves a fitted handle answering bit for bit as before;
//  - a successful interpolating fit reproduces its data at the nodes;
//  - an eval_many over queries that are not ascending (or any batch, where
//    the family promises it) equals eval point by point, bit for bit.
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
    // Whether eval_many equals eval point by point for ascending batches too
    // (families whose every path picks the same segment).
    bool ascending_batches_point_by_point = false;
};

inline std::size_t message_size() { return tavrel_last_error(nullptr, 0); }

inline void check_status(std::int32_t status) {
    check(status == 0 || status == -1, "status is 0 or -1");
    if (status == 0) check(message_size() == 1, "success clears the last error");
    if (status == -1) check(message_size() > 1, "failure leaves a message");
}

inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

class Session {
public:
    explicit Session(const Family& family) : family_(family) {}
    ~Session() { family_.destroy(handle_); }

    void run(FuzzedDataProvider& provider) {
        for (int step = 0; step < 64 && provider.remaining_bytes() > 0; ++step) {
            switch (provider.ConsumeIntegralInRange<int>(0, 5)) {
                case 0: create(provider); break;
                case 1: destroy(); break;
                case 2: fit(provider); break;
                case 3: evaluate(provider); break;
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
        } else {
            check(message_size() > 1, "a refused create leaves a message");
        }
    }

    void destroy() {
        family_.destroy(handle_);
        handle_ = nullptr;
        fitted_ = false;
        probes_.clear();
        answers_.clear();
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
        } else {
            check_answers_unchanged();
        }
    }

    void evaluate(FuzzedDataProvider& provider) {
        const double x = consume_double(provider);
        double out = 12345.0;
        const bool null_out = provider.ConsumeIntegralInRange<int>(0, 15) == 0;
        const std::int32_t status = family_.eval(handle_, x, null_out ? nullptr : &out);
        check_status(status);
        if (status != 0) {
            check(same_bits(out, 12345.0), "a failing eval writes nothing");
            check(handle_ == nullptr || null_out || !fitted_, "eval of a fitted handle succeeds");
        }
        check_answers_unchanged();
    }

    void evaluate_many(FuzzedDataProvider& provider) {
        const std::size_t n = provider.ConsumeIntegralInRange<std::size_t>(0, 24);
        std::vector<double> xs = consume_doubles(provider, n);
        std::vector<double> out(n, 12345.0);
        const bool null_input = provider.ConsumeIntegralInRange<int>(0, 15) == 0;
        const std::int32_t status =
            family_.eval_many(handle_, null_input ? nullptr : xs.data(), n, out.data());
        check_status(status);
        if (status != 0) {
            for (double value : out) check(same_bits(value, 12345.0), "a failing eval_many writes nothing");
            return;
        }
        if (family_.ascending_batches_point_by_point || !tavrel::is_ascending(xs)) {
            for (std::size_t i = 0; i < n; ++i) {
                double single = 0.0;
                check(family_.eval(handle_, xs[i], &single) == 0, "eval succeeds where eval_many did");
                check(same_bits(single, out[i]), "eval_many equals eval off ascending batches");
            }
        }
    }

    // Probe points: the nodes, their midpoints and points outside.
    void remember_answers(const FitData& data) {
        probes_.assign(data.x.begin(), data.x.end());
        for (std::size_t i = 1; i < data.x.size(); ++i) probes_.push_back(0.5 * (data.x[i - 1] + data.x[i]));
        probes_.push_back(-1e6);
        probes_.push_back(1e6);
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

    void check_nodes(const FitData& data) {
        for (std::size_t i = 0; i < data.x.size(); ++i) {
            double value = 0.0;
            check(family_.eval(handle_, data.x[i], &value) == 0, "a fitted handle evaluates");
            if (!(std::fabs(value - data.y[i]) <= family_.node_tolerance(data, i))) {
                for (std::size_t k = 0; k < data.x.size(); ++k) {
                    std::fprintf(stderr, "x[%zu] = %a, y[%zu] = %a\n", k, data.x[k], k, data.y[k]);
                }
                std::fprintf(stderr, "at node %zu: %a\n", i, value);
                fail("data reproduced at the nodes");
            }
        }
    }

    const Family& family_;
    void* handle_ = nullptr;
    bool fitted_ = false;
    std::vector<double> probes_;
    std::vector<double> answers_;
};

inline int run_family(const Family& family, const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider provider(bytes, size);
    Session session(family);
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
