// SPDX-License-Identifier: MIT
// rs204._rs204: the library's C API on numpy arrays.  Each call checks its arguments, allocates
// its results, then runs the engine over the whole array in one C call, with the GIL released
// when the array is large enough for other threads to gain from it.  The functions are vectorcall
// functions of their own rather than pybind11's, whose dispatch of keyword arguments cost more
// than the work on a few blocks: a call's fixed cost is what a loop over small arrays pays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#define RS204_IMPORT_NUMPY
#include "numpy_api.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "rs204/rs204.h"

namespace rs204::python {
namespace {

// Below this many blocks, releasing and taking back the GIL costs more than the engine's work
// (an encoding of 32 blocks takes about 1 us, the GIL's round trip about 0.1 us).
constexpr std::size_t gil_release_blocks = 32;

// The erasure margin when none is given: the tool's, the checks of a decoding with flags that
// stay unused (each divides the chance of taking a block with more errors than flagged for a wrong
// codeword by about 255).
constexpr int default_margin = 2;

// Runs the engine on n records, without the GIL when n is large enough, so that other Python
// threads run (and decode) meanwhile.  Everything `work` touches was checked and allocated before,
// with the GIL held.
template <typename Work>
auto engine(std::size_t n, Work &&work) {
    // A small call keeps the GIL: 31 blocks run here, 32 go on to the release below.
    if (n < gil_release_blocks) return work();
    // The GIL is taken back when this object is destroyed, after the result of `work` is computed.
    // Until then `work` must not touch a Python object or raise a Python exception, which is why
    // the callers pass it plain pointers and counts.
    py::gil_scoped_release released;
    return work();
}

// Called once engine() has returned, so the GIL is held again. vectorcall turns the exception into
// a RuntimeError.
void check_engine(bool refused) {
    // The arguments were checked above, so a refusal is a defect of this module, never bad input.
    if (refused) throw std::runtime_error("rs204: the library refused arguments this module had checked");
}

// Zero columns asks for a 1-D array of `rows` elements; shape[1] is then ignored. The memory is
// not initialised, so the engine has to write every element before the array reaches Python.
py::array new_array(std::size_t rows, std::size_t columns, int type) {
    npy_intp shape[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns)};
    PyObject *array = PyArray_SimpleNew(columns == 0 ? 1 : 2, shape, type);
    if (array == nullptr) throw py::error_already_set();
    // The new reference is taken over as it is; borrowing it would add a second one and leak the
    // array.
    return py::reinterpret_steal<py::array>(array);
}

py::array new_records(std::size_t n, record_kind kind) { return new_array(n, kind.bytes, NPY_UBYTE); }

py::array new_statuses(std::size_t n) { return new_array(n, 0, NPY_BYTE); }

std::int8_t *statuses_of(py::array &status) { return static_cast<std::int8_t *>(status.mutable_data()); }

// The new array of n records, or `out` checked as their destination.
py::array results(PyObject *out, std::size_t n, record_kind kind, const py::array &source) {
    // A new array cannot overlap the source and is contiguous and writable by construction, so
    // only a given `out` goes through the checks of destination().
    return out == nullptr || out == Py_None ? new_records(n, kind) : destination(out, n, kind, source);
}

// The erasure flags for the engine: NULL for none.  `flags` keeps them alive (left empty for none:
// even an empty pybind11 array costs an allocation by numpy).
const std::uint8_t *erased(PyObject *erasures, std::size_t n, std::optional<py::array_t<std::uint8_t>> &flags) {
    if (erasures == nullptr || erasures == Py_None) return nullptr;
    // The optional belongs to the caller and must live until the engine has returned. When the
    // flags had to be made contiguous, it holds the only reference to the memory this pointer
    // leads into.
    flags = erasure_flags(erasures, n);
    return flags->data();
}

// An int argument `name` within 0..most, `absent` when not given: TypeError for another type
// (bool included), ValueError outside the range.
int bounded_int(PyObject *value, const char *name, int absent, int most) {
    // Only an argument left out gives the default. An explicit None is not an int and ends in the
    // TypeError below.
    if (value == nullptr) return absent;
    // bool is a subclass of int, so PyLong_Check alone would take True as 1.
    if (!PyLong_Check(value) || PyBool_Check(value))
        throw py::type_error(std::string(name) + " must be an int, not " +
                             py::type::handle_of(value).attr("__name__").cast<std::string>());
    const long given = PyLong_AsLong(value);
    // An int too large for a long, such as 2**100, gives -1 with an OverflowError set. Clearing
    // that error lets -1 fail the range test, so the caller gets the same ValueError as for any
    // number out of range.
    if (given == -1 && PyErr_Occurred()) PyErr_Clear();
    if (given < 0 || given > most)
        throw py::value_error("rs204: " + std::string(name) + " must be 0 to " + std::to_string(most));
    return static_cast<int>(given);
}

// The checks a decoding with flags must leave unused, as the library takes it.
int margin_of(PyObject *margin) { return bounded_int(margin, "margin", default_margin, RS204_PARITY_BYTES); }

// The flip sets the soft search tries in a block, as the library takes them.
int sets_of(PyObject *sets) { return bounded_int(sets, "sets", RS204_SOFT_DEFAULT_SETS, RS204_SOFT_MOST_SETS); }

// The order of the names fixes the indexes used on given_args, and their number its size, so a
// parameter added here has to be added there too. The 2 lets packets and layout come by position
// and leaves out keyword-only; the 1 makes packets required.
const signature encode_parameters{"encode", {"packets", "layout", "out"}, 2, 1};

// The calls below share this pattern: parse, check and count, obtain the output, then hand raw
// pointers to the engine. Every check on the arguments comes before the engine call, so a refused
// call leaves the caller's arrays as they were.
py::object encode(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *given_args[3];
    parse_call(encode_parameters, args, nargs, kwnames, given_args);
    const rs204_layout chosen = layout_of(given_args[1]);
    const py::array given = byte_array(given_args[0], "packets");
    const std::size_t n = record_count(given, packet_records, "packets");
    // Counting comes before this possible copy, so an array of the wrong size is refused without
    // being copied. `source` has to stay in scope until the engine is done, because `from` points
    // into it.
    const py::array_t<std::uint8_t> source = contiguous(given);
    py::array blocks = results(given_args[2], n, block_records, source);
    const std::uint8_t *from = source.data();
    auto *to = static_cast<std::uint8_t *>(blocks.mutable_data());
    // Here success is 0. The decoders return a count instead and are compared with
    // RS204_INVALID_COUNT.
    check_engine(engine(n, [&] { return rs204_encode_many(chosen, to, from, n); }) != 0);
    return std::move(blocks);
}

const signature decode_parameters{"decode", {"blocks", "layout", "erasures", "out", "margin"}, 2, 1};

// Uncorrectable blocks raise nothing: they show in the status array, one entry per block. The
// count the engine returns is looked at only to see whether it refused the call.
py::object decode(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *given_args[5];
    parse_call(decode_parameters, args, nargs, kwnames, given_args);
    const rs204_layout chosen = layout_of(given_args[1]);
    const int checks = margin_of(given_args[4]);
    const py::array given = byte_array(given_args[0], "blocks");
    const std::size_t n = record_count(given, block_records, "blocks");
    const py::array_t<std::uint8_t> source = contiguous(given);
    // Declared out here so that the flags outlive the engine call, which reads them through
    // `flagged`.
    std::optional<py::array_t<std::uint8_t>> flags;
    const std::uint8_t *flagged = erased(given_args[2], n, flags);
    py::array packets = results(given_args[3], n, packet_records, source);
    // results() compared `out` with the blocks only. The engine reads the flags while it writes
    // packets, so an `out` over the flags' memory could change flags still to be read.
    if (flagged != nullptr) require_apart(packets, "out", *flags, "erasures");
    py::array status = new_statuses(n);
    const std::uint8_t *from = source.data();
    auto *to = static_cast<std::uint8_t *>(packets.mutable_data());
    std::int8_t *statuses = statuses_of(status);
    check_engine(engine(n, [&] {
                     return rs204_decode_many_erasures_margin(chosen, to, from, flagged, n, checks, statuses);
                 }) == RS204_INVALID_COUNT);
    // When `out` was given, `packets` is that same array object, so the caller gets its own array
    // back in the tuple.
    return py::make_tuple(packets, status);
}

const signature decode_soft_parameters{"decode_soft", {"llrs", "layout", "out", "sets"}, 2, 1};

py::object decode_soft(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *given_args[4];
    parse_call(decode_soft_parameters, args, nargs, kwnames, given_args);
    const rs204_layout chosen = layout_of(given_args[1]);
    const int sets = sets_of(given_args[3]);
    // soft_array checks the dtype and makes the array contiguous in one step, so unlike in
    // encode() the count comes after any copy.
    const py::array_t<std::int8_t> source = soft_array(given_args[0], "llrs");
    // The elements are single bytes, so counting records of RS204_SOFT_BITS elements is the same
    // as counting bytes: 3264 soft bits are 2 blocks of 1632.
    const std::size_t n = record_count(source, soft_records, "llrs");
    py::array packets = results(given_args[2], n, packet_records, source);
    py::array status = new_statuses(n);
    const std::int8_t *from = source.data();
    auto *to = static_cast<std::uint8_t *>(packets.mutable_data());
    std::int8_t *statuses = statuses_of(status);
    // A soft search costs microseconds per block: the GIL goes from the first block.  The arguments
    // are checked, so a refusal above the default sets is the working memory's.
    const std::size_t failed = engine(
        n * gil_release_blocks, [&] { return rs204_decode_many_soft_effort(chosen, to, from, n, sets, statuses); });
    // This has to stand before check_engine, which would report the same return value as a
    // RuntimeError. With sets at 4096 or below a refusal goes on to check_engine; from 4097 on it
    // becomes a MemoryError.
    if (failed == RS204_INVALID_COUNT && sets > RS204_SOFT_DEFAULT_SETS) throw std::bad_alloc();
    check_engine(failed == RS204_INVALID_COUNT);
    return py::make_tuple(packets, status);
}

const signature correct_parameters{"correct", {"blocks", "layout", "erasures", "margin"}, 2, 1};

// Works on the caller's own memory from start to end. There is no contiguous() step, because the
// corrections would land in a copy, and no `out`, because the blocks are both input and output.
py::object correct(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *given_args[4];
    parse_call(correct_parameters, args, nargs, kwnames, given_args);
    const rs204_layout chosen = layout_of(given_args[1]);
    const int checks = margin_of(given_args[3]);
    py::array given = byte_array(given_args[0], "blocks");
    const std::size_t n = record_count(given, block_records, "blocks");
    // This also refuses a bytes object, whose view is read-only, while a bytearray passes. It
    // comes before mutable_data(), which throws for a read-only array with a less helpful message.
    require_writable(given, "blocks");
    std::optional<py::array_t<std::uint8_t>> flags;
    const std::uint8_t *flagged = erased(given_args[2], n, flags);
    // Blocks are rewritten while the flags are read, so flags in the same memory could change
    // halfway through. Both arrays are contiguous by now, as require_apart needs.
    if (flagged != nullptr) require_apart(given, "blocks", *flags, "erasures");
    py::array status = new_statuses(n);
    auto *data = static_cast<std::uint8_t *>(given.mutable_data());
    std::int8_t *statuses = statuses_of(status);
    check_engine(engine(n, [&] {
                     return rs204_correct_many_erasures_margin(chosen, data, flagged, n, checks, statuses);
                 }) == RS204_INVALID_COUNT);
    // Only the statuses are returned, since the corrected bytes are already in the array the
    // caller passed.
    return std::move(status);
}

py::object implementation(PyObject *const *, Py_ssize_t nargs, PyObject *kwnames) {
    // The null pointers are never followed: with no parameters declared, a positional argument
    // exceeds the limit of 0, and a keyword gets index 0, equal to the count, and is refused
    // before `values` is used.
    parse_call(signature{"implementation", {}, 0, 0}, nullptr, nargs, kwnames, nullptr);
    return py::str(rs204_implementation());
}

// A function of this module as Python calls it: Python's exception for the C++ one thrown.
template <py::object (*function)(PyObject *const *, Py_ssize_t, PyObject *)>
PyObject *vectorcall(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    // No C++ exception may travel through the interpreter's C frames, so each one has to become a
    // Python error here. The handlers run from specific to general: the first three types all
    // derive from std::exception, and the last handler would turn them into RuntimeErrors if it
    // came first.
    try {
        // release() gives the reference to the interpreter, which becomes its owner. Without it
        // the object's destructor would drop the reference being returned.
        return function(args, nargs, kwnames).release().ptr();
    } catch (py::error_already_set &error) {
        error.restore();
    } catch (const py::builtin_exception &error) {
        // py::type_error and py::value_error, which the argument checks throw, arrive here and set
        // the matching Python exception.
        error.set_error();
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    // By the calling convention, null tells Python that an exception is set, and each handler
    // above has set one.
    return nullptr;
}

// A small int argument in [0, top], or `absent` when not given.
int small_int(PyObject *value, const char *name, int absent, int top) {
    // Follows the same steps as bounded_int: a missing argument gives `absent`, None and bool are
    // TypeErrors, and an int too large for a long is turned into the ValueError for the range.
    if (value == nullptr) return absent;
    if (!PyLong_Check(value) || PyBool_Check(value))
        throw py::type_error(std::string(name) + " must be an int, not " +
                             py::type::handle_of(value).attr("__name__").cast<std::string>());
    const long number = PyLong_AsLong(value);
    if (number == -1 && PyErr_Occurred()) PyErr_Clear();
    if (number < 0 || number > top)
        throw py::value_error("rs204: " + std::string(name) + " must be 0 to " + std::to_string(top));
    return static_cast<int>(number);
}

const signature energy_dispersal_parameters{"energy_dispersal", {"packets", "position"}, 2, 1};

// Changes the caller's packets in place, so they must be writable and contiguous, as in correct().
// A stream may be split over several calls if the position is carried along: after 10 packets from
// position 0, the next call starts at 10 % 8 = 2.
py::object energy_dispersal(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *given_args[2];
    parse_call(energy_dispersal_parameters, args, nargs, kwnames, given_args);
    // The last place in a group is one less than its size: with groups of 8 the range is 0 to 7,
    // and 8 is refused rather than wrapped to 0.
    const int position = small_int(given_args[1], "position", 0, RS204_DISPERSAL_GROUP - 1);
    py::array given = byte_array(given_args[0], "packets");
    const std::size_t n = record_count(given, packet_records, "packets");
    require_writable(given, "packets");
    auto *data = static_cast<std::uint8_t *>(given.mutable_data());
    check_engine(engine(n, [&] { return rs204_energy_dispersal(data, n, static_cast<unsigned>(position)); }) != 0);
    return py::none();
}

// Releases the interleaver object however the call ends.
struct interleaver_object {
    explicit interleaver_object(rs204_interleaver_kind kind, std::size_t unit)
        : object(rs204_interleaver_create(kind, unit)) {
        // A constructor that throws leaves no object behind, so the destructor does not run and
        // rs204_interleaver_destroy is not called for this null.
        if (object == nullptr) throw std::bad_alloc();
    }
    ~interleaver_object() { rs204_interleaver_destroy(object); }
    // Each object owns one library handle. A copy would hold the same pointer, and both
    // destructors would destroy it.
    interleaver_object(const interleaver_object &) = delete;
    interleaver_object &operator=(const interleaver_object &) = delete;
    rs204_interleaver *object;
};

const signature interleave_parameters{"interleave", {"blocks", "layout"}, 2, 1};

// Every call starts with a fresh interleaver and flushes it at the end, so the result is a
// complete stream and nothing carries over to the next call.
py::object interleave(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *given_args[2];
    parse_call(interleave_parameters, args, nargs, kwnames, given_args);
    const rs204_layout chosen = layout_of(given_args[1]);
    const py::array given = byte_array(given_args[0], "blocks");
    const std::size_t n = record_count(given, block_records, "blocks");
    const py::array_t<std::uint8_t> source = contiguous(given);
    // The latency of 2244 bytes is 2244 / 204 = 11 blocks exactly, so the flush fills whole rows.
    constexpr std::size_t flush_blocks = RS204_INTERLEAVE_LATENCY / RS204_BLOCK_BYTES;
    // For 2 blocks this makes 13 rows, 2652 bytes: the first 408 come from rs204_interleave and
    // the last 2244 from the flush. With no blocks at all, the 11 flush rows are still returned.
    py::array sent = new_records(n + flush_blocks, block_records);
    const std::uint8_t *from = source.data();
    auto *to = static_cast<std::uint8_t *>(sent.mutable_data());
    // Created before the engine runs, so that a failed allocation is thrown with the GIL held. It
    // is destroyed when the function returns, after the GIL has been taken back.
    interleaver_object interleaver(RS204_INTERLEAVER, RS204_UNIT_BYTES);
    check_engine(engine(n, [&] {
        // The order matters: the flush pushes out the bytes the first call left inside the same
        // interleaver, and its output belongs right behind that call's. If the first call is
        // refused, the || skips the flush.
        return rs204_interleave(interleaver.object, to, from, n * RS204_BLOCK_BYTES) == RS204_INVALID_COUNT ||
               rs204_interleaver_flush(interleaver.object, to + n * RS204_BLOCK_BYTES, chosen) != 0;
    }));
    return std::move(sent);
}

const signature deinterleave_parameters{"deinterleave", {"stream"}, 1, 1};

// Reverses interleave() in one call with a fresh de-interleaver. Bytes and soft bits share the
// code: `unit` is how many array elements move together, and all later sizes are counted in units
// and multiplied by it where memory is addressed.
py::object deinterleave(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *given_args[1];
    parse_call(deinterleave_parameters, args, nargs, kwnames, given_args);
    const py::handle stream = given_args[0];
    // An int8 array is soft bits, 8 to a unit; anything else bytes.
    const bool soft = py::isinstance<py::array>(stream) && py::array::ensure(stream).dtype().kind() == 'i';
    const std::size_t unit = soft ? RS204_UNIT_SOFT_BITS : RS204_UNIT_BYTES;
    // Both branches give one-byte elements in C order. The number of dimensions is not checked, so
    // an array of any shape is read as one flat stream.
    const py::array source = soft ? py::array(soft_array(stream, "stream")) : py::array(contiguous(byte_array(stream, "stream")));
    const std::size_t bytes = static_cast<std::size_t>(source.size());
    // Only soft bits can fail here, as a byte is a unit by itself. 1636 soft bits, for example,
    // are 204 units and 4 left over.
    if (bytes % unit != 0)
        throw py::value_error("deinterleave(): " + std::to_string(bytes) + " soft bits are not whole bytes (8 each)");
    const std::size_t units = bytes / unit;
    // A stream no longer than the latency is all fill and leaves 0 data units. The minimum also
    // keeps the subtraction below from wrapping around and the first de-interleaver call from
    // reading past the input.
    const std::size_t fill = std::min<std::size_t>(units, RS204_INTERLEAVE_LATENCY);
    const std::size_t data_units = units - fill;
    // The fill is 11 whole blocks, so a stream of whole blocks leaves whole blocks: 13 blocks are
    // 2652 units, 408 after the fill, 2 rows. With fewer than 11 blocks, all is fill and the
    // result has 0 rows of full width.
    const bool whole_blocks = units % RS204_BLOCK_BYTES == 0;
    const std::size_t record = RS204_BLOCK_BYTES * unit;
    py::array data = whole_blocks ? new_array(data_units / RS204_BLOCK_BYTES, record, soft ? NPY_BYTE : NPY_UBYTE)
                                  : new_array(data_units * unit, 0, soft ? NPY_BYTE : NPY_UBYTE);
    const auto *from = static_cast<const std::uint8_t *>(source.data());
    auto *to = static_cast<std::uint8_t *>(data.mutable_data());
    // Takes what the first call may write while the de-interleaver fills. It is allocated here
    // because `work` runs without the GIL, and it is dropped on return.
    std::vector<std::uint8_t> scratch(fill * unit);
    interleaver_object deinterleaver(RS204_DEINTERLEAVER, unit);
    // engine() expects blocks, so the units are divided by 204. Rounding down affects only the
    // choice about the GIL, not the number of units processed.
    check_engine(engine(units / RS204_BLOCK_BYTES, [&] {
        // The fill comes out of the first 2244 units, the data of all that follow.
        return rs204_deinterleave(deinterleaver.object, scratch.data(), from, fill) != 0 ||
               rs204_deinterleave(deinterleaver.object, to, from + fill * unit, data_units) != data_units;
    }));
    return std::move(data);
}

// The first lines "name(arguments)\n--\n\n" become each function's __text_signature__, for
// help() and inspect.signature().
constexpr const char *encode_doc = R"(encode(packets, layout='native', *, out=None)
--

Encode 188-byte packets into 204-byte blocks: each packet's 188 bytes followed by its 16 parity
bytes.

packets: a uint8 numpy array of shape (n, 188) or of n * 188 elements, or any bytes-like object
    (bytes, bytearray, memoryview, ...) of n * 188 bytes.  Arrays that are not C-contiguous are
    copied first.
layout: 'native' (rs204.NATIVE) or 'conventional' (rs204.CONVENTIONAL).
out: None, or a writable C-contiguous uint8 array of n blocks ((n, 204) or n * 204 elements),
    apart from packets, to write the blocks into instead of a new array (saves allocating and
    faulting in fresh memory on every call).

Returns a new uint8 array of shape (n, 204), or out.
Raises TypeError for an array whose dtype is not uint8 or an object that is not bytes-like, and
ValueError for a length that is not a whole number of packets, rows that are not 188 bytes wide,
more than 2 dimensions, an unknown layout, or an out of another size, read-only, not contiguous
or sharing memory with packets; nothing is written then.
The GIL is released while the blocks are computed (from 32 blocks on).)";

// The first line is what inspect.signature() shows, but it does not drive the parsing. A change to
// decode_parameters or default_margin has to be repeated here by hand. By the rule below, margin 2
// with 10 flags leaves 16 - 2 - 10 = 4 checks, enough for 2 further errors.
constexpr const char *decode_doc = R"(decode(blocks, layout='native', *, erasures=None, out=None, margin=2)
--

Decode 204-byte blocks into their 188-byte packets, correcting up to 8 changed bytes per block,
or more where the bytes known to be unreliable are flagged as erasures.

blocks: a uint8 numpy array of shape (n, 204) or of n * 204 elements, or any bytes-like object
    of n * 204 bytes.  Arrays that are not C-contiguous are copied first; blocks is never changed.
layout: 'native' (rs204.NATIVE) or 'conventional' (rs204.CONVENTIONAL).
erasures: None, or one flag per block byte, nonzero for an erased byte: a uint8 or bool array of
    the blocks' size ((n, 204) or n * 204 elements) or a bytes-like object of n * 204 bytes.  A
    block with e flags and f further changed bytes is corrected whenever e + 2 f <= 16; a block
    with more than 16 flags is uncorrectable.
margin: the checks a decoding with flags must leave unused, 0 to 16: a block with e flags in
    which f further errors are found is then corrected only when e + 2 f <= 16 - margin, and is
    uncorrectable otherwise.  2 (the default, as the rs204 tool's) keeps two checks: with many
    flags, a block that has more errors than flagged (a map that misses some) is often taken for
    a wrong codeword, and each check kept divides that chance by about 255.  0 trusts the flags
    completely and corrects up to 16 flagged bytes.  Blocks without flags decode as without
    erasures, whatever the margin.
out: None, or an array of n packets ((n, 188) or n * 188 elements) to write the packets into,
    as for encode(); it may not share memory with erasures either.

Returns (packets, status): packets a new uint8 array of shape (n, 188) (or out), status a new
int8 array of shape (n,): status[i] is the number of bytes of block i whose value was corrected
(0 to 8, or 0 to 16 with erasures; parity bytes included, a flagged byte that held the right
value not counted), or -1 when block i is uncorrectable; its packet then holds the 188 data
bytes as received.
Raises TypeError and ValueError as encode() does, for blocks of 204 bytes, for erasures of
another type or number of blocks, and for a margin outside 0 to 16.
The GIL is released while the blocks are decoded (from 32 blocks on).)";

// The sets=4096 in the first line repeats RS204_SOFT_DEFAULT_SETS as text, and the range repeats
// RS204_SOFT_MOST_SETS, so both have to follow those constants. The width 1632 is 204 bytes of 8
// soft bits.
constexpr const char *decode_soft_doc = R"(decode_soft(llrs, layout='native', *, out=None, sets=4096)
--

Decode blocks given as soft bits, as an inner decoder (a demapper, Viterbi, LDPC) delivers
them, into their 188-byte packets.

llrs: an int8 numpy array of shape (n, 1632) or of n * 1632 elements, or a bytes-like object of
    n * 1632 bytes: 8 soft bits per block byte, byte i's first-sent (most significant) bit at
    [8 i] and its least significant at [8 i + 7].  A positive value says the bit is more likely
    0, a negative one 1, the magnitude is the confidence (0: none), on any scale proportional to
    the bit's log-likelihood ratio.  Arrays that are not C-contiguous are copied first.
layout: 'native' (rs204.NATIVE) or 'conventional' (rs204.CONVENTIONAL).
out: None, or an array of n packets ((n, 188) or n * 188 elements) to write the packets into,
    as for encode().
sets: the effort, 0 to 65535: the flip sets searched at most in each block whose hard decision
    fails.  4096 (the default, the library's) bounds a block's work to about 0.7 ms (AVX2, Zen 3);
    more sets gain more and cost more at worst (65535: every set of the 16 candidates), fewer bound
    the worst case lower.  A search with more sets claims every block one with fewer claims, with
    the same bytes; 0 is hard decoding of the hard decisions.

The hard decision of each block (a bit is 1 where its value is negative) is decoded as decode()
would; a block that fails is searched with the soft bits, flipping its least reliable bytes at
their least confident bit (see the library's documentation).
Returns (packets, status): packets a new uint8 array of shape (n, 188) (or out), status a new
int8 array of shape (n,): status[i] is the number of bytes of block i whose value differs from
its hard decision (0 to 16, parity bytes included), or -1 when block i is uncorrectable; its
packet then holds the hard decision's 188 data bytes.
Raises TypeError for an array whose dtype is not int8 or an object that is not bytes-like, and
ValueError for a length that is not a whole number of 1632 soft bits, rows that are not 1632
wide, more than 2 dimensions, an unknown layout, an out of another size, read-only, not
contiguous or sharing memory with llrs, or sets outside 0 to 65535 (TypeError for sets not an
int); nothing is written then.  MemoryError when a search of more than 4096 sets cannot have its
working memory.
The GIL is released while the blocks are decoded.)";

// The promise that refused blocks are untouched depends on correct() making all its checks before
// it calls the engine.
constexpr const char *correct_doc = R"(correct(blocks, layout='native', *, erasures=None, margin=2)
--

Correct 204-byte blocks in place, parity bytes included, as decode() does.  An uncorrectable
block is left exactly as it was.

blocks: a writable, C-contiguous uint8 numpy array of shape (n, 204) or of n * 204 elements (or
    a writable bytes-like object such as a bytearray).
layout: 'native' (rs204.NATIVE) or 'conventional' (rs204.CONVENTIONAL).
erasures: None, or the blocks' erasure flags as for decode(), in memory apart from blocks.
margin: as for decode().

Returns status, a new int8 array of shape (n,), as decode() gives it: the number of bytes
corrected, or -1 for an uncorrectable block.
Raises TypeError as encode() does, and ValueError for a read-only or non-contiguous array, a
length that is not a whole number of blocks, rows that are not 204 bytes wide, an unknown
layout, erasures that do not fit or a margin outside 0 to 16; blocks is then untouched.
The GIL is released while the blocks are corrected (from 32 blocks on).)";

// As an example of the formula for a receiver, a 0xB8 at packet 3 gives position (-3) % 8 = 5, and
// packet 3 then falls on (5 + 3) % 8 = 0, the start of a group.
constexpr const char *energy_dispersal_doc = R"(energy_dispersal(packets, position=0)
--

Scramble or descramble 188-byte packets in place with the energy dispersal of broadcast chains:
groups of 8 packets XORed with the sequence of 1 + X^14 + X^15 (register loaded with
100101010000000 at each group), the first sync byte of each group inverted (0x47 <-> 0xB8), the
other seven left as they are.  The same call scrambles before encode() and descrambles after
decode(): applied twice it gives the packets back.

packets: a writable, C-contiguous uint8 array of shape (n, 188) or of n * 188 elements (or a
    writable bytes-like object such as a bytearray).
position: the place of packets[0] in its group, 0 to 7; the packets that follow continue the
    group and the next ones.  A receiver finds it from the 0xB8 sync bytes: the decoded packet i
    whose byte 0 is 0xB8 is at position 0, so position = (-i) % 8.

Returns None.
Raises TypeError as correct() does, and ValueError for a read-only or non-contiguous array, a
length that is not a whole number of packets, or a position outside 0 to 7; packets is then
untouched.)";

constexpr const char *interleave_doc = R"(interleave(blocks, layout='native')
--

Interleave 204-byte blocks for sending, as the convolutional interleaver of broadcast chains
(depth 12, 17-byte cells; the rs204 tool's --interleave 12): byte k of the stream goes through
branch k mod 12, which delays it by 204 (k mod 12) bytes; the sync bytes stay every 204 bytes.

blocks: a uint8 array of shape (n, 204) or of n * 204 elements, or a bytes-like object.
layout: the layout of the null packets (PID 0x1FFF) that flush the interleaver at the end.

Returns a new uint8 array of shape (n + 11, 204): the interleaved stream and the flush that
lets its last bytes out, which deinterleave() turns back into exactly the n blocks.
Raises TypeError and ValueError as decode() does for blocks and layout.)";

// The shapes given here follow from the whole_blocks choice in deinterleave(): 13 blocks in give 2
// rows, 5 blocks give none.
constexpr const char *deinterleave_doc = R"(deinterleave(stream)
--

De-interleave a whole interleaved stream, as received, through the library's de-interleaver,
dropping its start-up fill (the first 2244 units out of it): the result is the stream sent,
from its first block.

stream: bytes (a uint8 array or a bytes-like object), or soft bits (an int8 array, 8 per byte in
    the order of decode_soft(): a byte's 8 soft bits move together, as the byte would).  A stream
    that went through interleave() (or the tool's encode --interleave 12), flush included, comes
    back as exactly the blocks sent; one cut short lacks its last 11 blocks.

Returns a new array of the stream's dtype: of shape (n - 11, 204) for bytes, or (n - 11, 1632)
for soft bits, when the stream is n whole blocks (no rows when n < 11); 1-D otherwise.  Soft
bits de-interleaved are ready for decode_soft().
Raises TypeError for another dtype or object, and ValueError for soft bits that are not whole
bytes.)";

constexpr const char *implementation_doc = R"(implementation()
--

The name of the engine implementation this process uses: 'portable', 'avx2', 'avx512' or
'gfni', chosen once from the CPU's features (the environment variable RS204_IMPL, set before the
first call, forces one; an unavailable choice falls back and the name says so).)";

template <py::object (*function)(PyObject *const *, Py_ssize_t, PyObject *)>
constexpr PyMethodDef method(const char *name, const char *doc) {
    // CPython calls a METH_FASTCALL | METH_KEYWORDS function through this pointer type.
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&vectorcall<function>)),
            METH_FASTCALL | METH_KEYWORDS, doc};
}

// The function objects keep pointers into this table instead of copying its entries, so it must
// have static storage and not be a local of the module's initialisation. The entry of nulls ends
// it; PyModule_AddFunctions would read past the array without it.
PyMethodDef methods[] = {
    method<encode>("encode", encode_doc),
    method<decode>("decode", decode_doc),
    method<decode_soft>("decode_soft", decode_soft_doc),
    method<correct>("correct", correct_doc),
    method<energy_dispersal>("energy_dispersal", energy_dispersal_doc),
    method<interleave>("interleave", interleave_doc),
    method<deinterleave>("deinterleave", deinterleave_doc),
    method<implementation>("implementation", implementation_doc),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace
}  // namespace rs204::python

// Runs once at import. An exception thrown in here makes the import fail instead of leaving a
// half-built module.
PYBIND11_MODULE(_rs204, module) {
    using namespace rs204::python;
    // numpy's C functions are called through a table that this call fills in, so it has to come
    // before anything that uses them, the argument checks included. On failure numpy has already
    // set the Python error, which is passed on.
    if (_import_array() < 0) throw py::error_already_set();
    module.doc() = "The rs204 library's C API on numpy arrays; import the package rs204 instead.";
    module.attr("__version__") = rs204_version();
    // The constants are the very strings layout_of compares with, so a change to either spelling
    // has to be made in both places.
    module.attr("NATIVE") = "native";
    module.attr("CONVENTIONAL") = "conventional";
    // Added with CPython's own function, not module.def(), so that calls reach vectorcall directly
    // without pybind11's dispatch.
    if (PyModule_AddFunctions(module.ptr(), methods) < 0) throw py::error_already_set();
}
