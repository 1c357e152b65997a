// The binding frame that every interpolator class shares: object layout,
// borrow flag, argument matching, value conversion, the polymorphic call and
// the mapping of failures to Python exceptions.
//
// Every method has one shape: match the arguments, take the borrow, convert,
// make one core call, convert its result or raise its failure. Python errors
// are set only here, and no C++ exception gets past a method's edge.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <concepts>
#include <functional>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <new>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/calculus.hpp"
#include "core/core_error.hpp"
#include "core/interpolation_core.hpp"

namespace tavrel::python {

// ---- owned references -----------------------------------------------------

// Sole owner of one strong reference; released on every path out.
class Ref {
public:
    Ref() = default;
    explicit Ref(PyObject* object) noexcept : object_(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            Py_XDECREF(object_);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    PyObject* object_ = nullptr;
};

// ---- borrow flag ------------------------------------------------------------

enum class Access { shared, exclusive };

// Readers share an object, fit and the editing methods need it alone. A
// thread that meets another thread's conflicting borrow waits, with the
// interpreter lock released so that the holder can finish (it may be running
// Python code, a user's __float__, or core work without the lock). Only
// re-entry is refused: the same thread asking again from inside a call on the
// object, e.g. a __float__ that calls back into it.
//
// Who may change the state: with an interpreter lock, whoever holds it (a
// holder that works without the lock touches the state only once it has the
// lock back); on free-threaded builds, whoever holds the contention's mutex.
// Its mutex and condition variable also carry the wake-ups of waiting threads
// in both builds.
//
// Writers go first: once a writer waits, readers of other threads queue
// behind it, so that readers taking turns cannot keep a fit out for ever. A
// reader that already holds a share goes on (it would otherwise wait for a
// writer that waits for it).
class BorrowFlag {
public:
    // A running thread's identity: its thread pointer, read without a call
    // (the scalar call pays for every instruction here); 0 is no thread.
    using ThreadId = std::uintptr_t;
    static ThreadId current_thread() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
        return reinterpret_cast<ThreadId>(__builtin_thread_pointer());
#else
        thread_local const char marker = 0;
        return reinterpret_cast<ThreadId>(&marker);
#endif
    }

    enum class Outcome { granted, reentry, interrupted, no_memory };

    struct Sharer {
        ThreadId thread = 0;
        std::ptrdiff_t count = 0;
    };
    // What only contended calls touch. It lives after the core in the
    // object (see InterpolatorObject), so that the uncontended call finds
    // the flag and the core close together.
    struct Contention {
        std::vector<Sharer> other_sharers;  // further reading threads at the same time
        std::size_t waiting_writers = 0;    // of the waiting threads, those that want it alone
        std::uint64_t releases = 0;         // changed under mutex by a release that has waiters to wake
        std::mutex mutex;
        std::condition_variable released;
    };

    explicit BorrowFlag(Contention& contention) noexcept : contention_(&contention) {}
    BorrowFlag(const BorrowFlag&) = delete;
    BorrowFlag& operator=(const BorrowFlag&) = delete;

    // Waits while another thread's borrow conflicts. interrupted: a signal
    // handler raised while waiting (its exception is set); no_memory: the
    // bookkeeping of a further reading thread could not grow.
    Outcome acquire(Access access, ThreadId me) noexcept {
#ifndef Py_GIL_DISABLED
        // Free and nobody waiting, the common case.
        if ((writer_ | static_cast<std::size_t>(shares_) | waiting_) == 0) {
            if (access == Access::exclusive) {
                writer_ = me;
            } else {
                shares_ = 1;
                first_sharer_ = {me, 1};
            }
            return Outcome::granted;
        }
#endif
        return acquire_contended(access, me);
    }
    void release(Access access, ThreadId me) noexcept {
#ifndef Py_GIL_DISABLED
        // Alone and nobody waiting: back to free.
        if (waiting_ == 0) {
            if (access == Access::exclusive) {
                writer_ = 0;
                return;
            }
            if (shares_ == 1) {
                shares_ = 0;
                first_sharer_ = {};
                return;
            }
        }
#endif
        release_contended(access, me);
    }

private:
    enum class Verdict { grant, wait, refuse };

    // The rules, read under the state's protection (see above).
    Verdict judge(Access access, ThreadId me) const noexcept;
    bool holds_share(ThreadId me) const noexcept;
    // False only when a further reading thread cannot be noted (no memory).
    bool record(Access access, ThreadId me) noexcept;
    Outcome acquire_contended(Access access, ThreadId me) noexcept;
    void release_contended(Access access, ThreadId me) noexcept;
    void wake_waiters() noexcept;

    ThreadId writer_ = 0;        // holder of the exclusive borrow, if any
    std::ptrdiff_t shares_ = 0;  // shared borrows held, all threads together
    std::size_t waiting_ = 0;    // threads waiting for this object
    Sharer first_sharer_;        // one reading thread (usually the only one)
    Contention* contention_;
};

// Holds the borrow for the whole method call, argument conversion included.
class BorrowGuard {
public:
    BorrowGuard(BorrowFlag& flag, Access access) noexcept
        : flag_(flag), access_(access), thread_(BorrowFlag::current_thread()) {
        const BorrowFlag::Outcome outcome = flag.acquire(access, thread_);
        held_ = outcome == BorrowFlag::Outcome::granted;
        if (!held_) report_refusal(outcome);
    }
    ~BorrowGuard() {
        if (held_) flag_.release(access_, thread_);
    }
    BorrowGuard(const BorrowGuard&) = delete;
    BorrowGuard& operator=(const BorrowGuard&) = delete;
    // False, with an error set (RuntimeError for re-entry), when the borrow
    // was not taken.
    bool held() const noexcept { return held_; }

private:
    void report_refusal(BorrowFlag::Outcome outcome) const noexcept;

    BorrowFlag& flag_;
    Access access_;
    BorrowFlag::ThreadId thread_;
    bool held_;
};

// Core work on values that the call owns runs without the interpreter lock
// while one of these lives, so that other threads run meanwhile. Nothing of
// Python may be touched in its scope: no references, no errors (set them
// after it ends). Does nothing when `release` is false.
class InterpreterLockReleased {
public:
    explicit InterpreterLockReleased(bool release) noexcept : saved_(release ? PyEval_SaveThread() : nullptr) {}
    ~InterpreterLockReleased() {
        if (saved_ != nullptr) PyEval_RestoreThread(saved_);
    }
    InterpreterLockReleased(const InterpreterLockReleased&) = delete;
    InterpreterLockReleased& operator=(const InterpreterLockReleased&) = delete;

private:
    PyThreadState* saved_;
};

// Below these sizes the lock is kept: releasing and taking it back costs more
// than the work it would let others overlap. At 2048 queries the cheapest
// batch (linear, unordered) pays about 100 ns of its 2.6 us for the round
// trip on one thread; from 4096 on the cost is lost in the noise.
inline constexpr std::size_t release_lock_from_queries = 2048;
// A fit's work grows as n^order of its point count n (1 for the sorting and
// tridiagonal fits, 2 for divided differences and barycentric weights, 3 for
// the RBF solve); n^order of this many steps is worth the release.
inline constexpr double release_lock_from_fit_steps = 16384.0;

constexpr bool worth_releasing_for_fit(std::size_t n, int order) noexcept {
    double steps = 1.0;
    for (int k = 0; k < order; ++k) steps *= static_cast<double>(n);
    return steps >= release_lock_from_fit_steps;
}

// ---- object layout ----------------------------------------------------------

// The part of every instance that the frame reads without knowing the core.
struct ObjectHeader {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    BorrowFlag borrow;
};

template <class Core>
struct InterpolatorObject : ObjectHeader {
    Core core;
    BorrowFlag::Contention contention;  // the borrow's rarely used part
};

template <class Core>
InterpolatorObject<Core>* as_interpolator(PyObject* self) {
    return static_cast<InterpolatorObject<Core>*>(reinterpret_cast<ObjectHeader*>(self));
}

// ---- failures ---------------------------------------------------------------

// Runs a method body at the edge between Python and C++: a C++ exception
// becomes MemoryError or ValueError and never reaches the interpreter.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_ValueError, "internal error");
    }
    return nullptr;
}

// A core's failure text as ValueError, unchanged (NULs included).
PyObject* raise_core_failure(std::string_view message);

// None on success, else the failure raised.
PyObject* none_or_raise(const Status& status);

// ---- argument matching --------------------------------------------------------

// The parameters of one method: the name the interpreter's messages use
// ("LinearInterpolator.fit") and the parameter names in order. All are
// positional-or-keyword; the last `optional` of them may be left out.
struct Parameters {
    const char* function_name;
    std::initializer_list<const char*> names;
    std::size_t optional = 0;
};

inline constexpr std::size_t max_parameters = 4;

// Matches vectorcall arguments to the parameters. On success matched[i] is a
// borrowed reference to the value of parameter i. Otherwise TypeError is set
// with the interpreter's usual wording.
bool match_arguments(const Parameters& parameters, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     PyObject** matched);

// The same for a tuple and a dict of keywords (either may be null), as
// tp_new receives them. matched[i] is borrowed from args or kwargs, null for
// an optional parameter left out.
bool match_tuple_arguments(const Parameters& parameters, PyObject* args, PyObject* kwargs, PyObject** matched);

// ---- exceptions and results ------------------------------------------------------

// The pending exception, normalised, taken out of the interpreter, and put
// back: for work that must run between a failure and its report.
Ref take_exception();
void restore_exception(Ref exception);

// A new one-dimensional float64 array of `length` elements, not initialised,
// for a core to fill; large ones reuse freed result buffers. nullptr with an
// error set.
PyObject* new_result_array(std::size_t length);

// ---- value conversion ---------------------------------------------------------

// A float argument: float itself, else the float protocol (int, bool, NumPy
// scalars, __float__, __index__). A TypeError becomes
// "argument '{name}': {message}" with the original's cause; anything else
// passes unchanged.
bool convert_float_argument(const char* name, PyObject* value, double& out);


// A list-of-floats argument: a sequence (never a str) whose items each take
// the float protocol, read by iteration. Errors wrapped as above.
bool convert_list_argument(const char* name, PyObject* value, std::vector<double>& out);

// A new list of floats holding a copy of values (accessors such as
// get_coefficients); nullptr with an error set.
PyObject* list_from_values(std::span<const double> values);

// A bool argument: a Python bool or a NumPy bool scalar, nothing else (not
// even the int 1). Otherwise TypeError "argument '{name}': ...".
bool convert_bool_argument(const char* name, PyObject* value, bool& out);

// A count argument: an integer (anything with __index__) that fits in
// size_t. A wrong type raises TypeError, a negative or too large value
// OverflowError, both as "argument '{name}': {message}".
bool convert_count_argument(const char* name, PyObject* value, std::size_t& out);

// A value that user code returned (a callback's result): a float as it
// stands, else the float protocol; errors pass unchanged.
bool convert_float_result(PyObject* value, double& out);

// The polymorphic call: a float gives a float, a one-dimensional float64
// array gives a new array (filled in place by the core), any other sequence
// of numbers gives a list.
using EvaluateSingle = Result<double> (*)(const void* core, double t);
using FillMany = Status (*)(const void* core, std::span<const double> xs, std::span<double> out);
PyObject* evaluate_polymorphic(const void* core, EvaluateSingle evaluate_single, FillMany fill_many,
                               PyObject* x);

// ---- generic members ----------------------------------------------------------

// Runs one method: arguments matched, borrow taken, then body(core, matched)
// returns a new reference or nullptr with an error set.
template <class Core, Access access, class Body>
PyObject* run_method(PyObject* self, const Parameters& parameters, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, Body&& body) noexcept {
    return guarded([&]() -> PyObject* {
        PyObject* matched[max_parameters] = {};
        if (!match_arguments(parameters, args, nargs, kwnames, matched)) return nullptr;
        auto* object = as_interpolator<Core>(self);
        BorrowGuard borrow(object->borrow, access);
        if (!borrow.held()) return nullptr;
        if constexpr (access == Access::shared) {
            return body(std::as_const(object->core), matched);
        } else {
            return body(object->core, matched);
        }
    });
}

// A class is described to the frame by a small struct: its core type, its
// Python name and how its fit's work grows with the point count n (n^order,
// see worth_releasing_for_fit), e.g. struct { using Core = LinearCore;
// static constexpr const char* name = "LinearInterpolator";
// static constexpr int fit_order = 1; }.
template <class Class>
concept InterpolatorClass = InterpolationCore<typename Class::Core> && requires {
    { Class::name } -> std::convertible_to<const char*>;
    { Class::fit_order } -> std::convertible_to<int>;
};

// A fit (or a restore, which may fit again) of n points: without the
// interpreter lock when its work pays for giving the lock up. work() touches
// only the core and values the call owns.
template <InterpolatorClass Class, class Work>
Status fit_without_lock(std::size_t n, Work&& work) {
    const InterpreterLockReleased unlocked(worth_releasing_for_fit(n, Class::fit_order));
    return work();
}

// __call__ through vectorcall: a scalar call builds no argument tuple.
template <InterpolatorClass Class>
PyObject* call_interpolator(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) noexcept {
    using Core = typename Class::Core;
    static const std::string function_name = std::string(Class::name) + ".__call__";
    static const Parameters parameters{function_name.c_str(), {"x"}};
    return run_method<Core, Access::shared>(
        self, parameters, args, PyVectorcall_NARGS(nargsf), kwnames, [](const Core& core, PyObject** matched) {
            return evaluate_polymorphic(
                &core,
                [](const void* c, double t) { return static_cast<const Core*>(c)->evaluate_single(t); },
                [](const void* c, std::span<const double> xs, std::span<double> out) {
                    return static_cast<const Core*>(c)->fill_many(xs, out);
                },
                matched[0]);
        });
}

// __repr__ under a shared borrow; describe(core) gives the text.
template <class Core, class Describe>
PyObject* represent(PyObject* self, Describe&& describe) noexcept {
    return guarded([&]() -> PyObject* {
        auto* object = as_interpolator<Core>(self);
        BorrowGuard borrow(object->borrow, Access::shared);
        if (!borrow.held()) return nullptr;
        const std::string text = describe(std::as_const(object->core));
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

// A class whose constructor takes parameters adds to its struct
//   static const Parameters constructor_parameters;   // named "Class.__new__"
//   static std::optional<Core> make_core(PyObject* const* matched);
// make_core converts the matched arguments (null for an optional one left
// out: its default) and builds the core, or sets a Python error and returns
// nullopt.
template <class Class>
concept ConstructedWithParameters = requires(PyObject* const* matched) {
    { Class::constructor_parameters } -> std::convertible_to<const Parameters&>;
    { Class::make_core(matched) } -> std::same_as<std::optional<typename Class::Core>>;
};

// tp_new of every class: arguments matched and converted first, then the
// object is allocated around its new, unfitted core. A class without
// constructor parameters takes no arguments.
template <InterpolatorClass Class>
PyObject* new_interpolator(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    using Core = typename Class::Core;
    return guarded([&]() -> PyObject* {
        std::optional<Core> core;
        if constexpr (ConstructedWithParameters<Class>) {
            PyObject* matched[max_parameters] = {};
            if (!match_tuple_arguments(Class::constructor_parameters, args, kwargs, matched)) return nullptr;
            core = Class::make_core(matched);
            if (!core) return nullptr;
        } else {
            if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
                PyErr_Format(PyExc_TypeError, "%s() takes no arguments", Class::name);
                return nullptr;
            }
            core.emplace();
        }
        PyObject* self = type->tp_alloc(type, 0);
        if (self == nullptr) return nullptr;
        auto* object = as_interpolator<Core>(self);
        new (&object->contention) BorrowFlag::Contention();
        new (&object->borrow) BorrowFlag(object->contention);
        new (&object->core) Core(std::move(*core));
        object->vectorcall = &call_interpolator<Class>;
        return self;
    });
}

template <class Core>
void delete_interpolator(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    auto* object = as_interpolator<Core>(self);
    object->core.~Core();
    object->borrow.~BorrowFlag();
    object->contention.~Contention();
    type->tp_free(self);
    Py_DECREF(type);
}

// The type slots that every class shares; the class adds its methods, doc
// and repr.
PyMemberDef* shared_members();

inline constexpr unsigned int interpolator_type_flags =
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_IMMUTABLETYPE;

// ---- generic methods ------------------------------------------------------------

// The C signature of every method (fastcall with keywords).
using FastcallMethod = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// A parameter name as a template argument, so that a generic method can be
// instantiated per class with the names its signature shows.
template <std::size_t size>
struct ParameterName {
    char text[size];
    constexpr ParameterName(const char (&name)[size]) { std::copy_n(name, size, text); }
};

// "Class.method", the name the interpreter's messages use; built once.
template <InterpolatorClass Class, ParameterName method>
const char* qualified_method_name() {
    static const std::string name = std::string(Class::name) + "." + method.text;
    return name.c_str();
}

// The two argument kinds of the generic methods below, by the type they
// convert to.
inline bool convert_argument(const char* name, PyObject* value, double& out) {
    return convert_float_argument(name, value, out);
}
inline bool convert_argument(const char* name, PyObject* value, std::vector<double>& out) {
    return convert_list_argument(name, value, out);
}

// The point count that a method's converted arguments give its core: the
// longest list (a float argument adds one point, which never pays for
// giving the lock up).
template <std::size_t count>
std::size_t work_size(const std::vector<double> (&values)[count]) {
    std::size_t largest = 0;
    for (const std::vector<double>& list : values) largest = std::max(largest, list.size());
    return largest;
}
template <std::size_t count>
std::size_t work_size(const double (&)[count]) {
    return 0;
}

// A method whose arguments are all of one kind (a Value each): each argument
// converted in order (the first failure stops), then one call of the core's
// `operation` with the values in the same order, under an exclusive borrow;
// None, or the core's failure raised. The call is judged like the class's
// fit for releasing the lock: an update_y costs less than its fit, and at
// worst a cheap one gives the lock up once.
template <InterpolatorClass Class, ParameterName method, auto operation, class Value, ParameterName... names>
PyObject* method_of(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    using Core = typename Class::Core;
    static const Parameters parameters{qualified_method_name<Class, method>(), {names.text...}};
    return run_method<Core, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](Core& core, PyObject** matched) -> PyObject* {
            return [&]<std::size_t... index>(std::index_sequence<index...>) -> PyObject* {
                Value values[sizeof...(names)];
                const char* const* argument_names = parameters.names.begin();
                if (!(convert_argument(argument_names[index], matched[index], values[index]) && ...)) return nullptr;
                return none_or_raise(fit_without_lock<Class>(work_size(values), [&] {
                    return std::invoke(operation, core, std::move(values[index])...);
                }));
            }(std::make_index_sequence<sizeof...(names)>());
        });
}

// Float lists (update_y(y)) or floats (add_point(x_new, y_new)).
template <InterpolatorClass Class, ParameterName method, auto operation, ParameterName... names>
inline constexpr FastcallMethod method_of_lists = &method_of<Class, method, operation, std::vector<double>, names...>;
template <InterpolatorClass Class, ParameterName method, auto operation, ParameterName... names>
inline constexpr FastcallMethod method_of_floats = &method_of<Class, method, operation, double, names...>;

// fit(list, ...) of every class whose core fits from float lists alone.
template <InterpolatorClass Class, ParameterName... names>
inline constexpr FastcallMethod fit_from_lists = method_of_lists<Class, "fit", &Class::Core::fit, names...>;

// A getter without parameters that returns a new list holding a copy of a
// core span (the caller may change it without touching the core). With a
// `not_fitted_hint`, an unfitted core raises "Interpolator not fitted. {hint}";
// without one the span is read as it stands.
template <InterpolatorClass Class, ParameterName method, auto values, const char* const* not_fitted_hint = nullptr>
PyObject* list_getter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    using Core = typename Class::Core;
    static const Parameters parameters{qualified_method_name<Class, method>(), {}};
    return run_method<Core, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const Core& core, PyObject**) -> PyObject* {
            // A plain test: under AddressSanitizer the compiler cannot fold
            // the address comparison into a constant.
            if (not_fitted_hint != nullptr && !core.fitted()) {
                return raise_core_failure(to_message(errors::not_fitted(*not_fitted_hint)));
            }
            return list_from_values(std::invoke(values, core));
        });
}

// ---- derivatives and integrals ----------------------------------------------

// The order of a derivative: an integer (anything with __index__). A wrong
// type raises TypeError "argument '{name}': ...", a negative order
// ValueError; an order beyond size_t is beyond every degree, so it is taken
// as the largest size_t.
bool convert_order_argument(const char* name, PyObject* value, std::size_t& out);

// derivative(x, order=1): the core's derivative with __call__'s polymorphism
// (float, float64 array, other sequence), shared borrow.
template <InterpolatorClass Class>
PyObject* derivative_of(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    using Core = typename Class::Core;
    static_assert(CalculusCore<Core>);
    static const Parameters parameters{qualified_method_name<Class, "derivative">(), {"x", "order"}, 1};
    return run_method<Core, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const Core& core, PyObject** matched) -> PyObject* {
            struct Query {
                const Core* core;
                std::size_t order;
            } query{&core, 1};
            if (matched[1] != nullptr && !convert_order_argument("order", matched[1], query.order)) return nullptr;
            return evaluate_polymorphic(
                &query,
                [](const void* q, double t) {
                    const auto* query = static_cast<const Query*>(q);
                    return query->core->derivative_single(t, query->order);
                },
                [](const void* q, std::span<const double> xs, std::span<double> out) {
                    const auto* query = static_cast<const Query*>(q);
                    return query->core->fill_derivative_many(xs, query->order, out);
                },
                matched[0]);
        });
}

// integral(a, b): the integral from the float a to b, b with __call__'s
// polymorphism (a grid of b gives the cumulative integrals from a).
template <InterpolatorClass Class>
PyObject* integral_of(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    using Core = typename Class::Core;
    static_assert(CalculusCore<Core>);
    static const Parameters parameters{qualified_method_name<Class, "integral">(), {"a", "b"}};
    return run_method<Core, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const Core& core, PyObject** matched) -> PyObject* {
            struct Limits {
                const Core* core;
                double a;
            } limits{&core, 0.0};
            if (!convert_float_argument("a", matched[0], limits.a)) return nullptr;
            return evaluate_polymorphic(
                &limits,
                [](const void* l, double b) {
                    const auto* limits = static_cast<const Limits*>(l);
                    return limits->core->integral_single(limits->a, b);
                },
                [](const void* l, std::span<const double> bs, std::span<double> out) {
                    const auto* limits = static_cast<const Limits*>(l);
                    return limits->core->fill_integral_many(limits->a, bs, out);
                },
                matched[1]);
        });
}

// ---- pickling and copying ----------------------------------------------------------

// __reduce__ gives (type(self), constructor arguments, state) and
// __setstate__ takes the state back, so that pickle (any protocol), copy and
// deepcopy rebuild an object that answers every later call with the same
// bits. The state is the core's CoreState in one layout for every class:
//
//   (format_version, fitted, point_count, arrays, counts)
//
//   format_version  int, state_format_version
//   fitted          bool
//   point_count     int n (0 when not fitted)
//   arrays          tuple of bytes, each n IEEE-754 doubles, little-endian
//                   (the same bytes on every machine)
//   counts          tuple of int
//
// Anything else raises ValueError "invalid state for {class}: {reason}", and
// so does a state the core refuses; the object then stays as it was.
inline constexpr long state_format_version = 1;

// The state tuple of a core's CoreState; nullptr with an error set.
PyObject* state_to_python(const CoreState& state);

// Reads a state tuple into out, checking its layout (not what the core
// makes of it); false with ValueError set.
bool state_from_python(const char* class_name, PyObject* state, CoreState& out);

// A class whose constructor takes parameters adds to its struct
//   static PyObject* constructor_arguments(const Core& core);
// the arguments as a new tuple that rebuilds the core's parameters, unfitted.
template <class Class>
concept SavesConstructorArguments = requires(const typename Class::Core& core) {
    { Class::constructor_arguments(core) } -> std::same_as<PyObject*>;
};

// A class whose fit means something only for its parameters (a kernel, an
// interval, a degree) adds to its struct
//   static std::vector<std::size_t> state_parameters(const Core& core);
// those parameters as counts (a double by its bits, state_bits). A fitted
// state carries them after the core's own counts, and __setstate__ applies
// it only to an object with the same parameters. An unfitted state has
// nothing they could shape.
template <class Class>
concept SavesStateParameters = requires(const typename Class::Core& core) {
    { Class::state_parameters(core) } -> std::same_as<std::vector<std::size_t>>;
};

// A double parameter as one count: its IEEE bits, so that it compares
// exactly (a NaN epsilon included).
static_assert(sizeof(std::size_t) == sizeof(double), "a state count holds a double's bits");
inline std::size_t state_bits(double value) noexcept { return std::bit_cast<std::size_t>(value); }

template <InterpolatorClass Class>
PyObject* reduce_interpolator(PyObject* self, PyObject*) noexcept {
    using Core = typename Class::Core;
    static_assert(!ConstructedWithParameters<Class> || SavesConstructorArguments<Class>,
                  "a class with constructor parameters must save them");
    return guarded([&]() -> PyObject* {
        auto* object = as_interpolator<Core>(self);
        BorrowGuard borrow(object->borrow, Access::shared);
        if (!borrow.held()) return nullptr;
        const Core& core = object->core;
        Ref arguments;
        if constexpr (SavesConstructorArguments<Class>) {
            arguments = Ref(Class::constructor_arguments(core));
        } else {
            arguments = Ref(PyTuple_New(0));
        }
        if (!arguments) return nullptr;
        CoreState saved = core.saved_state();
        if constexpr (SavesStateParameters<Class>) {
            if (saved.fitted) std::ranges::copy(Class::state_parameters(core), std::back_inserter(saved.counts));
        }
        Ref state(state_to_python(saved));
        if (!state) return nullptr;
        return PyTuple_Pack(3, reinterpret_cast<PyObject*>(Py_TYPE(self)), arguments.get(), state.get());
    });
}

// "invalid state for {class}: {reason}" as ValueError; nullptr.
PyObject* raise_invalid_state(const char* class_name, const char* reason);

// Exclusive, like fit: restoring replaces the fit. No call returns a fitted
// object to unfitted, so neither may a state; and a fit made for other
// parameters would answer for a curve this object was never given.
template <InterpolatorClass Class>
PyObject* restore_interpolator(PyObject* self, PyObject* state) noexcept {
    using Core = typename Class::Core;
    return guarded([&]() -> PyObject* {
        auto* object = as_interpolator<Core>(self);
        BorrowGuard borrow(object->borrow, Access::exclusive);
        if (!borrow.held()) return nullptr;
        CoreState core_state;
        if (!state_from_python(Class::name, state, core_state)) return nullptr;
        if (!core_state.fitted && object->core.fitted()) {
            return raise_invalid_state(Class::name, "an unfitted state cannot replace a fit");
        }
        if constexpr (SavesStateParameters<Class>) {
            if (core_state.fitted) {
                const std::vector<std::size_t> expected = Class::state_parameters(object->core);
                std::vector<std::size_t>& counts = core_state.counts;
                if (counts.size() < expected.size() ||
                    !std::equal(expected.begin(), expected.end(), counts.end() - std::ssize(expected))) {
                    return raise_invalid_state(Class::name, "saved by an object of other parameters");
                }
                counts.resize(counts.size() - expected.size());
            }
        }
        const std::size_t n = core_state.arrays.empty() ? 0 : core_state.arrays.front().size();
        const Status status =
            fit_without_lock<Class>(n, [&] { return object->core.restore(std::move(core_state)); });
        if (!status.ok()) return raise_core_failure(std::string("invalid state for ") + Class::name + ": " + status.error());
        Py_RETURN_NONE;
    });
}

inline constexpr const char* reduce_doc =
    "__reduce__($self, /)\n"
    "--\n"
    "\n"
    "Return (class, constructor arguments, state) for pickle and copy.";
inline constexpr const char* setstate_doc =
    "__setstate__($self, state, /)\n"
    "--\n"
    "\n"
    "Restore the fit from a state that __reduce__ returned.\n"
    "\n"
    "Raises ValueError for any other state and then leaves the object as it was.";

// The two rows of every class's method table that make it picklable:
// reduce_method<Class>(), setstate_method<Class>(). Functions, like method():
// a table copies them during its own initialisation.
template <InterpolatorClass Class>
PyMethodDef reduce_method() {
    return {"__reduce__", reinterpret_cast<PyCFunction>(&reduce_interpolator<Class>), METH_NOARGS, reduce_doc};
}
template <InterpolatorClass Class>
PyMethodDef setstate_method() {
    return {"__setstate__", reinterpret_cast<PyCFunction>(&restore_interpolator<Class>), METH_O, setstate_doc};
}

// ---- the PyType_Spec of a class ---------------------------------------------------

// One row of a class's method table: every method takes fastcall arguments
// with keywords and carries its doc (whose first lines are the signature).
inline PyMethodDef method(const char* name, FastcallMethod function, const char* doc) {
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)), METH_FASTCALL | METH_KEYWORDS,
            doc};
}

// The parts of the derivative and integral docs that every class shares
// (string literals, so that a class's doc concatenates them with its own).
#define TAVREL_DERIVATIVE_PARAMETERS_DOC                                             \
    "Parameters\n"                                                                   \
    "----------\n"                                                                   \
    "x : float, numpy.ndarray or sequence of float\n"                                \
    "    Points to differentiate at, as for calling the interpolator\n"              \
    "order : int, optional\n"                                                        \
    "    Order of the derivative, default 1; 0 gives the values themselves\n"        \
    "\n"
#define TAVREL_DERIVATIVE_RAISES_DOC                                                 \
    "Raises\n"                                                                       \
    "------\n"                                                                       \
    "ValueError\n"                                                                   \
    "    If the interpolator is not fitted or order is negative\n"                   \
    "TypeError\n"                                                                    \
    "    If order is not an integer\n"                                               \
    "\n"
#define TAVREL_INTEGRAL_ARGUMENTS_DOC                                                \
    "Parameters\n"                                                                   \
    "----------\n"                                                                   \
    "a : float\n"                                                                    \
    "    Lower limit\n"                                                              \
    "b : float, numpy.ndarray or sequence of float\n"                                \
    "    Upper limit or limits, as the argument of calling the interpolator\n"       \
    "\n"                                                                             \
    "Returns\n"                                                                      \
    "-------\n"                                                                      \
    "float, numpy.ndarray or list of float\n"                                        \
    "    The integrals, shaped as the result of calling the interpolator\n"          \
    "\n"                                                                             \
    "Raises\n"                                                                       \
    "------\n"                                                                       \
    "ValueError\n"                                                                   \
    "    If the interpolator is not fitted or a limit is NaN or infinite\n"          \
    "\n"

// The rows of derivative and integral; each class gives its own docs (its
// rules at knots and outside the data).
template <InterpolatorClass Class>
PyMethodDef derivative_method(const char* doc) {
    return method("derivative", &derivative_of<Class>, doc);
}
template <InterpolatorClass Class>
PyMethodDef integral_method(const char* doc) {
    return method("integral", &integral_of<Class>, doc);
}

inline constexpr PyMethodDef end_of_methods = {nullptr, nullptr, 0, nullptr};

// The PyType_Spec of a class, "tavrel.{name}": the shared slots
// (construction, deletion, call, members) plus the class's repr, doc and
// method table, which must outlive the type (static storage).
template <InterpolatorClass Class>
PyType_Spec interpolator_spec(reprfunc repr, const char* doc, PyMethodDef* methods) {
    using Core = typename Class::Core;
    // The type keeps pointing at the name, so it lives as long as the module.
    static const std::string qualified_name = std::string("tavrel.") + Class::name;
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&new_interpolator<Class>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&delete_interpolator<Core>)},
        {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
        {Py_tp_repr, reinterpret_cast<void*>(repr)},
        {Py_tp_doc, const_cast<char*>(doc)},
        {Py_tp_methods, methods},
        {Py_tp_members, shared_members()},
        {0, nullptr},
    };
    return {qualified_name.c_str(), static_cast<int>(sizeof(InterpolatorObject<Core>)), 0, interpolator_type_flags,
            slots};
}

// ---- module -----------------------------------------------------------------

// Loads NumPy's C interface through its capsule; false with ImportError set.
bool import_numpy();

}  // namespace tavrel::python
