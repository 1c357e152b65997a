#include "binding.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <structmember.h>

#define PY_ARRAY_UNIQUE_SYMBOL tavrel_ARRAY_API
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
// The import below then requires NumPy 1.22, which brought the
// memory-handler protocol that result_arrays.cpp uses.
#define NPY_TARGET_VERSION NPY_1_22_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

namespace tavrel::python {

// ---- exceptions across interpreter versions ----

Ref take_exception() {
#if PY_VERSION_HEX >= 0x030C0000
    return Ref(PyErr_GetRaisedException());
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return Ref(value);
#endif
}

void restore_exception(Ref exception) {
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exception.release());
#else
    PyObject* value = exception.release();
    PyObject* type = Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value)));
    PyErr_Restore(type, value, PyException_GetTraceback(value));
#endif
}

namespace {

// An exception of `kind` raised while converting parameter `name` is raised
// again, of the same kind, as "argument '{name}': {message}", keeping the
// original's cause; any other exception passes unchanged.
void name_argument_in_error(const char* name, PyObject* kind) {
    if (!PyErr_ExceptionMatches(kind)) return;
    Ref original = take_exception();
    Ref message(PyObject_Str(original.get()));
    if (!message) return;
    Ref renamed(PyUnicode_FromFormat("argument '%s': %U", name, message.get()));
    if (!renamed) return;
    Ref replacement(PyObject_CallOneArg(kind, renamed.get()));
    if (!replacement) return;
    PyException_SetCause(replacement.get(), PyException_GetCause(original.get()));
    restore_exception(std::move(replacement));
}

void name_argument_in_type_error(const char* name) { name_argument_in_error(name, PyExc_TypeError); }

// ---- the float protocol ----

// True when the object offers the float protocol at all; lets the
// polymorphic call skip the cost of raising and discarding an error.
bool has_float_protocol(PyObject* value) {
    PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
    return number != nullptr && (number->nb_float != nullptr || number->nb_index != nullptr);
}

// False with the interpreter's error set.
bool to_double(PyObject* value, double& out) {
    if (PyFloat_CheckExact(value)) {
        out = PyFloat_AS_DOUBLE(value);
        return true;
    }
    const double converted = PyFloat_AsDouble(value);
    if (converted == -1.0 && PyErr_Occurred()) return false;
    out = converted;
    return true;
}

// ---- NumPy arrays ----

PyArray_Descr* float64_descr = nullptr;

// A one-dimensional array whose dtype is float64 in native byte order.
bool is_float64_vector(PyObject* value) {
    if (!PyArray_Check(value)) return false;
    auto* array = reinterpret_cast<PyArrayObject*>(value);
    return PyArray_NDIM(array) == 1 && PyArray_EquivTypes(PyArray_DESCR(array), float64_descr);
}

bool is_contiguous(PyArrayObject* array) {
    return PyArray_IS_C_CONTIGUOUS(array) || PyArray_IS_F_CONTIGUOUS(array);
}

// The call tries one input kind after another and drops the errors of the
// kinds that did not fit, and a sequence's length is only a hint. Only the
// ordinary failures of a value may be dropped: an interrupt or exit request
// (no Exception at all) and MemoryError are kept (false), so that Ctrl-C
// inside a __len__ or __float__ still stops the program.
bool discard_conversion_error() {
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) return false;
    PyErr_Clear();
    return true;
}

// ---- list of floats ----

// The list-of-floats rules without the argument name: errors as raised.
bool to_double_vector(PyObject* value, std::vector<double>& out) {
    out.clear();
    if (PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "'str' object cannot be converted to a list of floats");
        return false;
    }
    if (!PySequence_Check(value)) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'Sequence'", Py_TYPE(value)->tp_name);
        return false;
    }
    // A contiguous aligned float64 vector is copied as it stands: the same
    // values iteration would give, without a float object per item.
    if (is_float64_vector(value)) {
        auto* array = reinterpret_cast<PyArrayObject*>(value);
        if (is_contiguous(array) && PyArray_ISALIGNED(array)) {
            const auto* data = static_cast<const double*>(PyArray_DATA(array));
            out.assign(data, data + PyArray_DIM(array, 0));
            return true;
        }
    }
    // Lists are read by index, checking the length each time: an item's
    // __float__ may shorten the list while it is converted.
    if (PyList_CheckExact(value)) {
        out.reserve(static_cast<std::size_t>(PyList_GET_SIZE(value)));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
            Ref item(Py_NewRef(PyList_GET_ITEM(value, i)));
            double converted;
            if (!to_double(item.get(), converted)) return false;
            out.push_back(converted);
        }
        return true;
    }
    // Anything else by iteration. The declared length only sizes the buffer,
    // and only up to a bound: a __len__ may claim anything.
    constexpr Py_ssize_t largest_trusted_size_hint = Py_ssize_t{1} << 20;
    const Py_ssize_t size_hint = PySequence_Size(value);
    if (size_hint < 0) {
        if (!discard_conversion_error()) return false;
    } else {
        out.reserve(static_cast<std::size_t>(std::min(size_hint, largest_trusted_size_hint)));
    }
    Ref iterator(PyObject_GetIter(value));
    if (!iterator) return false;
    while (Ref item{PyIter_Next(iterator.get())}) {
        double converted;
        if (!to_double(item.get(), converted)) return false;
        out.push_back(converted);
    }
    return !PyErr_Occurred();
}

// ---- argument messages in the interpreter's wording ----

void raise_missing_arguments(const Parameters& parameters, PyObject* const* matched) {
    std::vector<const char*> missing;
    const std::size_t required = parameters.names.size() - std::min(parameters.optional, parameters.names.size());
    std::size_t index = 0;
    for (const char* name : parameters.names) {
        if (index < required && matched[index] == nullptr) missing.push_back(name);
        ++index;
    }
    std::string names;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) names += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
        names += "'";
        names += missing[i];
        names += "'";
    }
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s", parameters.function_name,
                 missing.size(), missing.size() == 1 ? "" : "s", names.c_str());
}

// fill_many, without the interpreter lock for a batch large enough to pay
// for giving it up; queries and out belong to the call. Inlined: a short
// batch should cost no more than the fill_many call itself.
[[gnu::always_inline]] inline Status fill_without_lock(const void* core, FillMany fill_many,
                                                       std::span<const double> queries, std::span<double> out) {
    if (queries.size() < release_lock_from_queries) return fill_many(core, queries, out);
    const InterpreterLockReleased unlocked(true);
    return fill_many(core, queries, out);
}

}  // namespace

PyObject* list_from_values(std::span<const double> values) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = PyFloat_FromDouble(values[i]);
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

namespace {

// How often a waiting thread looks at pending signals: a Ctrl-C stops a wait
// for a long fit as it would stop the fit itself.
constexpr auto signal_check_interval = std::chrono::milliseconds(50);

// The state's protection while the contended paths run: the contention's mutex on
// free-threaded builds; with an interpreter lock, the lock the caller holds.
#ifdef Py_GIL_DISABLED
using StateLock = std::unique_lock<std::mutex>;
#else
struct StateLock {
    explicit StateLock(std::mutex&) noexcept {}
    void lock() noexcept {}
    void unlock() noexcept {}
};
#endif

}  // namespace

BorrowFlag::Verdict BorrowFlag::judge(Access access, ThreadId me) const noexcept {
    if (writer_ != 0) return writer_ == me ? Verdict::refuse : Verdict::wait;
    if (access == Access::shared) {
        // A thread that holds a share goes on even behind a waiting writer:
        // that writer waits for it.
        if (holds_share(me)) return Verdict::grant;
        return contention_->waiting_writers == 0 ? Verdict::grant : Verdict::wait;
    }
    if (shares_ == 0) return Verdict::grant;
    return holds_share(me) ? Verdict::refuse : Verdict::wait;
}

bool BorrowFlag::holds_share(ThreadId me) const noexcept {
    return first_sharer_.thread == me ||
           std::ranges::any_of(contention_->other_sharers, [me](const Sharer& s) { return s.thread == me; });
}

bool BorrowFlag::record(Access access, ThreadId me) noexcept {
    if (access == Access::exclusive) {
        writer_ = me;
        return true;
    }
    std::vector<Sharer>& others = contention_->other_sharers;
    const auto mine = std::ranges::find_if(others, [me](const Sharer& s) { return s.thread == me; });
    if (first_sharer_.thread == me) {
        ++first_sharer_.count;
    } else if (mine != others.end()) {
        ++mine->count;
    } else if (first_sharer_.thread == 0) {
        first_sharer_ = {me, 1};
    } else {
        try {
            others.push_back({me, 1});
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ++shares_;
    return true;
}

BorrowFlag::Outcome BorrowFlag::acquire_contended(Access access, ThreadId me) noexcept {
    StateLock state(contention_->mutex);
    for (;;) {
        switch (judge(access, me)) {
            case Verdict::grant:
                return record(access, me) ? Outcome::granted : Outcome::no_memory;
            case Verdict::refuse:
                return Outcome::reentry;
            case Verdict::wait:
                break;
        }
        ++waiting_;
        if (access == Access::exclusive) ++contention_->waiting_writers;
        const std::uint64_t seen = contention_->releases;
        state.unlock();
        // Never wait for the object holding the interpreter lock: the holder
        // may need it to finish. Nor hold the mutex while taking the lock back.
        Py_BEGIN_ALLOW_THREADS
        {
            std::unique_lock<std::mutex> wake(contention_->mutex);
            contention_->released.wait_for(wake, signal_check_interval,
                                          [&] { return contention_->releases != seen; });
        }
        Py_END_ALLOW_THREADS
        const bool interrupted = PyErr_CheckSignals() < 0;
        state.lock();
        --waiting_;
        if (access == Access::exclusive) --contention_->waiting_writers;
        if (interrupted) {
            // A writer that gives up may have held readers back: let them look again.
            if (waiting_ > 0) wake_waiters();
            return Outcome::interrupted;
        }
    }
}

void BorrowFlag::release_contended(Access access, ThreadId me) noexcept {
    StateLock state(contention_->mutex);
    if (access == Access::exclusive) {
        writer_ = 0;
    } else {
        if (first_sharer_.thread == me) {
            // Another reading thread moves up, so that a lone share is always
            // the first (the quick release relies on it).
            if (--first_sharer_.count == 0) {
                first_sharer_ = {};
                if (!contention_->other_sharers.empty()) {
                    first_sharer_ = contention_->other_sharers.back();
                    contention_->other_sharers.pop_back();
                }
            }
        } else {
            std::vector<Sharer>& others = contention_->other_sharers;
            const auto mine = std::ranges::find_if(others, [me](const Sharer& s) { return s.thread == me; });
            if (--mine->count == 0) others.erase(mine);
        }
        --shares_;
    }
    if (waiting_ > 0) wake_waiters();
}

void BorrowFlag::wake_waiters() noexcept {
    {
#ifndef Py_GIL_DISABLED
        // The waiters read releases under the mutex only.
        std::lock_guard<std::mutex> wake(contention_->mutex);
#endif
        ++contention_->releases;
    }
    contention_->released.notify_all();
}

void BorrowGuard::report_refusal(BorrowFlag::Outcome outcome) const noexcept {
    switch (outcome) {
        case BorrowFlag::Outcome::reentry:
            PyErr_SetString(PyExc_RuntimeError,
                            access_ == Access::shared ? "Already mutably borrowed" : "Already borrowed");
            break;
        case BorrowFlag::Outcome::no_memory:
            PyErr_NoMemory();
            break;
        case BorrowFlag::Outcome::granted:
        case BorrowFlag::Outcome::interrupted:
            break;  // interrupted: the signal handler's exception is set
    }
}

PyObject* raise_core_failure(std::string_view message) {
    // Sized, not NUL-terminated: a text the caller gave (a kernel name) may
    // hold a NUL, and the message shows it whole.
    Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) PyErr_SetObject(PyExc_ValueError, text.get());
    return nullptr;
}

PyObject* none_or_raise(const Status& status) {
    if (!status.ok()) return raise_core_failure(status.error());
    Py_RETURN_NONE;
}

bool match_arguments(const Parameters& parameters, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     PyObject** matched) {
    const auto count = static_cast<Py_ssize_t>(parameters.names.size());
    if (count > static_cast<Py_ssize_t>(max_parameters) || parameters.optional > parameters.names.size()) {
        PyErr_Format(PyExc_SystemError, "%s() declares more parameters than the binding supports",
                     parameters.function_name);
        return false;
    }
    // Keywords first, then the positional count, then what is missing: the
    // order in which the interpreter reports a call with several faults.
    const Py_ssize_t keyword_count = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keyword_count; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t index = 0;
        for (const char* name : parameters.names) {
            if (PyUnicode_CompareWithASCIIString(keyword, name) == 0) break;
            ++index;
        }
        if (index == count) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", parameters.function_name,
                         keyword);
            return false;
        }
        if (index < nargs || matched[index] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", parameters.function_name,
                         keyword);
            return false;
        }
        matched[index] = args[nargs + k];
    }
    if (nargs > count) {
        // Counted with self (cls for __new__), as the interpreter counts.
        const Py_ssize_t most = count + 1;
        const Py_ssize_t given = nargs + 1;
        const char* verb = given == 1 ? "was" : "were";
        if (parameters.optional == 0) {
            PyErr_Format(PyExc_TypeError, "%s() takes %zd positional argument%s but %zd %s given",
                         parameters.function_name, most, most == 1 ? "" : "s", given, verb);
        } else {
            const Py_ssize_t least = most - static_cast<Py_ssize_t>(parameters.optional);
            PyErr_Format(PyExc_TypeError, "%s() takes from %zd to %zd positional arguments but %zd %s given",
                         parameters.function_name, least, most, given, verb);
        }
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) matched[i] = args[i];

    const Py_ssize_t required = count - static_cast<Py_ssize_t>(std::min<std::size_t>(parameters.optional, count));
    for (Py_ssize_t i = 0; i < required; ++i) {
        if (matched[i] == nullptr) {
            raise_missing_arguments(parameters, matched);
            return false;
        }
    }
    return true;
}

bool match_tuple_arguments(const Parameters& parameters, PyObject* args, PyObject* kwargs, PyObject** matched) {
    const Py_ssize_t nargs = args == nullptr ? 0 : PyTuple_GET_SIZE(args);
    PyObject* const* positional = args == nullptr ? nullptr : &PyTuple_GET_ITEM(args, 0);
    if (kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0) {
        return match_arguments(parameters, positional, nargs, nullptr, matched);
    }
    // The vectorcall layout: positional values, then keyword values, with
    // the keyword names in a tuple. All borrowed from args and kwargs.
    const Py_ssize_t keyword_count = PyDict_GET_SIZE(kwargs);
    std::vector<PyObject*> stack(positional, positional + nargs);
    Ref kwnames(PyTuple_New(keyword_count));
    if (!kwnames) return false;
    Py_ssize_t position = 0;
    Py_ssize_t k = 0;
    PyObject* key;
    PyObject* value;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
        PyTuple_SET_ITEM(kwnames.get(), k++, Py_NewRef(key));
        stack.push_back(value);
    }
    return match_arguments(parameters, stack.data(), nargs, kwnames.get(), matched);
}

bool convert_float_argument(const char* name, PyObject* value, double& out) {
    if (to_double(value, out)) return true;
    name_argument_in_type_error(name);
    return false;
}

bool convert_list_argument(const char* name, PyObject* value, std::vector<double>& out) {
    if (to_double_vector(value, out)) return true;
    name_argument_in_type_error(name);
    return false;
}

bool convert_bool_argument(const char* name, PyObject* value, bool& out) {
    if (PyBool_Check(value)) {
        out = value == Py_True;
        return true;
    }
    if (PyArray_IsScalar(value, Bool)) {
        out = PyArrayScalar_VAL(value, Bool) != 0;
        return true;
    }
    PyErr_Format(PyExc_TypeError, "argument '%s': must be bool, not %.200s", name, Py_TYPE(value)->tp_name);
    return false;
}

bool convert_count_argument(const char* name, PyObject* value, std::size_t& out) {
    Ref index(PyNumber_Index(value));
    if (index) {
        const std::size_t converted = PyLong_AsSize_t(index.get());
        if (!(converted == static_cast<std::size_t>(-1) && PyErr_Occurred())) {
            out = converted;
            return true;
        }
    }
    name_argument_in_error(name, PyExc_TypeError);
    name_argument_in_error(name, PyExc_OverflowError);
    return false;
}

bool convert_order_argument(const char* name, PyObject* value, std::size_t& out) {
    Ref index(PyNumber_Index(value));
    if (!index) {
        name_argument_in_error(name, PyExc_TypeError);
        return false;
    }
    int overflow = 0;
    const long long order = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (order == -1 && overflow == 0 && PyErr_Occurred()) return false;
    if (overflow < 0 || (overflow == 0 && order < 0)) {  // an overflow reads as -1
        Ref shown(PyObject_Str(index.get()));
        if (!shown) return false;
        Py_ssize_t size = 0;
        const char* digits = PyUnicode_AsUTF8AndSize(shown.get(), &size);
        if (digits == nullptr) return false;
        raise_core_failure(to_message(errors::negative_derivative_order({digits, static_cast<std::size_t>(size)})));
        return false;
    }
    out = overflow > 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(order);
    return true;
}

bool convert_float_result(PyObject* value, double& out) { return to_double(value, out); }

PyObject* evaluate_polymorphic(const void* core, EvaluateSingle evaluate_single, FillMany fill_many, PyObject* x) {
    // 1. A scalar. An exact float, the common scalar, is taken before any
    //    array test. An array of more than one element is never offered to
    //    the float protocol (n values in, n out); one of a single element is,
    //    like any number: NumPy before 2.4 converts it (with a
    //    DeprecationWarning), later ones refuse and it goes on as an array.
    if (PyFloat_CheckExact(x)) {
        Result<double> value = evaluate_single(core, PyFloat_AS_DOUBLE(x));
        if (!value.ok()) return raise_core_failure(value.error());
        return PyFloat_FromDouble(value.value());
    }
    const bool is_array = PyArray_Check(x);
    const bool is_many_values = is_array && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(x)) > 0 &&
                                PyArray_SIZE(reinterpret_cast<PyArrayObject*>(x)) != 1;
    if (!is_many_values && has_float_protocol(x)) {
        double t;
        if (to_double(x, t)) {
            Result<double> value = evaluate_single(core, t);
            if (!value.ok()) return raise_core_failure(value.error());
            return PyFloat_FromDouble(value.value());
        }
        if (!discard_conversion_error()) return nullptr;
    }

    // 2. A one-dimensional float64 array: read in place, one new array that
    //    the core fills directly.
    if (is_array && is_float64_vector(x)) {
        auto* input = reinterpret_cast<PyArrayObject*>(x);
        if (!is_contiguous(input)) {
            PyErr_SetString(PyExc_TypeError, "The given array is not contiguous");
            return nullptr;
        }
        npy_intp length = PyArray_DIM(input, 0);
        Ref result(new_result_array(static_cast<std::size_t>(length)));
        if (!result) return nullptr;
        auto* output = reinterpret_cast<PyArrayObject*>(result.get());
        std::span<double> out(static_cast<double*>(PyArray_DATA(output)), static_cast<std::size_t>(length));
        // The caller's reference keeps the input alive, and the new array is
        // ours alone: the core may fill it without the interpreter lock.
        Status status;
        if (PyArray_ISALIGNED(input)) {
            status = fill_without_lock(core, fill_many, {static_cast<const double*>(PyArray_DATA(input)), out.size()},
                                       out);
        } else {
            // A misaligned buffer (a view into raw bytes) is read through an
            // aligned copy.
            std::vector<double> aligned(out.size());
            std::memcpy(aligned.data(), PyArray_DATA(input), out.size() * sizeof(double));
            status = fill_without_lock(core, fill_many, aligned, out);
        }
        if (!status.ok()) return raise_core_failure(status.error());
        return result.release();
    }

    // 3. Any other sequence of numbers gives a list.
    std::vector<double> queries;
    if (to_double_vector(x, queries)) {
        std::vector<double> values(queries.size());
        const Status status = fill_without_lock(core, fill_many, queries, values);
        if (!status.ok()) return raise_core_failure(status.error());
        return list_from_values(values);
    }

    // 4. Nothing usable; the conversion errors above are not the story.
    if (!discard_conversion_error()) return nullptr;
    PyErr_SetString(PyExc_ValueError, "Input must be a float, list of floats, or NumPy array");
    return nullptr;
}

namespace {

bool invalid_state(const char* class_name, const char* reason) {
    raise_invalid_state(class_name, reason);
    return false;
}

// A non-negative int of the state (an exact int: nothing of the caller's
// runs); false when it is not one or exceeds size_t.
bool state_count(PyObject* value, std::size_t& out) {
    if (!PyLong_CheckExact(value)) return false;
    const std::size_t converted = PyLong_AsSize_t(value);
    if (converted == static_cast<std::size_t>(-1) && PyErr_Occurred()) {
        // Negative or too large: judged as a bad state, not an overflow.
        PyErr_Clear();
        return false;
    }
    out = converted;
    return true;
}

// Doubles as little-endian bytes and back, whatever the host's order.
void write_little_endian(std::span<const double> values, char* out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (!values.empty()) std::memcpy(out, values.data(), values.size() * sizeof(double));
    } else {
        for (const double value : values) {
            const auto bits = std::bit_cast<std::uint64_t>(value);
            for (int b = 0; b < 8; ++b) *out++ = static_cast<char>((bits >> (8 * b)) & 0xFF);
        }
    }
}

void read_little_endian(const char* in, std::span<double> values) {
    if constexpr (std::endian::native == std::endian::little) {
        if (!values.empty()) std::memcpy(values.data(), in, values.size() * sizeof(double));
    } else {
        for (double& value : values) {
            std::uint64_t bits = 0;
            for (int b = 0; b < 8; ++b) bits |= std::uint64_t{static_cast<unsigned char>(*in++)} << (8 * b);
            value = std::bit_cast<double>(bits);
        }
    }
}

}  // namespace

PyObject* raise_invalid_state(const char* class_name, const char* reason) {
    PyErr_Format(PyExc_ValueError, "invalid state for %s: %s", class_name, reason);
    return nullptr;
}

PyObject* state_to_python(const CoreState& state) {
    const std::size_t n = state.arrays.empty() ? 0 : state.arrays.front().size();
    Ref arrays(PyTuple_New(static_cast<Py_ssize_t>(state.arrays.size())));
    if (!arrays) return nullptr;
    for (std::size_t i = 0; i < state.arrays.size(); ++i) {
        const std::vector<double>& values = state.arrays[i];
        PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(values.size() * sizeof(double)));
        if (bytes == nullptr) return nullptr;
        write_little_endian(values, PyBytes_AS_STRING(bytes));
        PyTuple_SET_ITEM(arrays.get(), static_cast<Py_ssize_t>(i), bytes);
    }
    Ref counts(PyTuple_New(static_cast<Py_ssize_t>(state.counts.size())));
    if (!counts) return nullptr;
    for (std::size_t i = 0; i < state.counts.size(); ++i) {
        PyObject* count = PyLong_FromSize_t(state.counts[i]);
        if (count == nullptr) return nullptr;
        PyTuple_SET_ITEM(counts.get(), static_cast<Py_ssize_t>(i), count);
    }
    Ref version(PyLong_FromLong(state_format_version));
    Ref point_count(PyLong_FromSize_t(n));
    if (!version || !point_count) return nullptr;
    return PyTuple_Pack(5, version.get(), state.fitted ? Py_True : Py_False, point_count.get(), arrays.get(),
                        counts.get());
}

bool state_from_python(const char* class_name, PyObject* state, CoreState& out) {
    // Only exact built-in types are read, so no code of the caller's runs
    // while the object is held.
    if (!PyTuple_CheckExact(state) || PyTuple_GET_SIZE(state) != 5) {
        return invalid_state(class_name, "expected a tuple (format_version, fitted, point_count, arrays, counts)");
    }
    PyObject* version = PyTuple_GET_ITEM(state, 0);
    PyObject* fitted = PyTuple_GET_ITEM(state, 1);
    PyObject* point_count = PyTuple_GET_ITEM(state, 2);
    PyObject* arrays = PyTuple_GET_ITEM(state, 3);
    PyObject* counts = PyTuple_GET_ITEM(state, 4);

    std::size_t version_number = 0;
    if (!state_count(version, version_number) || version_number != state_format_version) {
        return invalid_state(class_name, "unknown format version");
    }
    if (!PyBool_Check(fitted)) return invalid_state(class_name, "fitted must be a bool");
    std::size_t n = 0;
    if (!state_count(point_count, n)) return invalid_state(class_name, "point_count must be a non-negative int");
    if (fitted == Py_False && n != 0) return invalid_state(class_name, "an unfitted state has no points");
    if (!PyTuple_CheckExact(arrays) || !PyTuple_CheckExact(counts)) {
        return invalid_state(class_name, "arrays and counts must be tuples");
    }

    CoreState read;
    read.fitted = fitted == Py_True;
    read.arrays.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(arrays)));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(arrays); ++i) {
        PyObject* bytes = PyTuple_GET_ITEM(arrays, i);
        if (!PyBytes_CheckExact(bytes)) return invalid_state(class_name, "each array must be bytes");
        // Compared by division: n * 8 could wrap for a claimed n.
        const auto size = static_cast<std::size_t>(PyBytes_GET_SIZE(bytes));
        if (size % sizeof(double) != 0 || size / sizeof(double) != n) {
            return invalid_state(class_name, "an array does not hold point_count doubles");
        }
        std::vector<double> values(n);
        read_little_endian(PyBytes_AS_STRING(bytes), values);
        read.arrays.push_back(std::move(values));
    }
    read.counts.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(counts)));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(counts); ++i) {
        std::size_t count = 0;
        if (!state_count(PyTuple_GET_ITEM(counts, i), count)) {
            return invalid_state(class_name, "each count must be a non-negative int");
        }
        read.counts.push_back(count);
    }
    out = std::move(read);
    return true;
}

PyMemberDef* shared_members() {
    static PyMemberDef members[] = {
        {"__vectorcalloffset__", T_PYSSIZET, static_cast<Py_ssize_t>(offsetof(ObjectHeader, vectorcall)), READONLY,
         nullptr},
        {nullptr, 0, 0, 0, nullptr},
    };
    return members;
}

bool import_numpy() {
    if (PyArray_ImportNumPyAPI() < 0) return false;
    float64_descr = PyArray_DescrFromType(NPY_DOUBLE);
    return float64_descr != nullptr;
}

}  // namespace tavrel::python
