// SPDX-License-Identifier: MIT
// Checks the module's arguments and turns them into what the C API takes: a layout, and uint8
// arrays of whole 188-byte packets or 204-byte blocks.  Everything that could make the engine read
// or write out of bounds is refused here, with a Python exception, before the engine runs.
#ifndef RS204_PYTHON_ARGUMENTS_HPP
#define RS204_PYTHON_ARGUMENTS_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "rs204/rs204.h"

namespace rs204::python {

namespace py = pybind11;

// A function's parameters as Python declares them: `positional` names that may come by position
// or keyword, then keyword-only ones; the first `required` must be given.
struct signature {
    const char *function;
    std::initializer_list<const char *> names;
    std::size_t positional;
    std::size_t required;
};

// The arguments of a vectorcall (METH_FASTCALL | METH_KEYWORDS) in the order of `parameters`,
// nullptr where not given: TypeError, as Python words it, for too many positional arguments, an
// unknown keyword, a parameter given twice or a required one missing.  Nothing is allocated unless
// the call is refused, so a call with keywords costs little more than one without.
void parse_call(const signature &parameters, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                PyObject **values);

// A record: a packet (188 bytes) or a block (204 bytes), as the messages name it.
struct record_kind {
    std::size_t bytes;
    const char *name;  // "packet" or "block"
};
inline constexpr record_kind packet_records{RS204_PACKET_BYTES, "packet"};
inline constexpr record_kind block_records{RS204_BLOCK_BYTES, "block"};
inline constexpr record_kind soft_records{RS204_SOFT_BITS, "soft block"};  // 8 soft bits per block byte

// "native" or "conventional" (native when `name` is null: not given); anything else raises
// ValueError naming it.
rs204_layout layout_of(const py::handle &name);

// `data` (the argument called `argument`) as a uint8 numpy array without copying: a numpy array
// must have dtype uint8 (TypeError otherwise); any other object must be bytes-like (its bytes are
// viewed as uint8, writable when the buffer is).
py::array byte_array(const py::handle &data, const char *argument);

// `data` (the argument called `argument`) as a C-contiguous int8 numpy array of soft bits: a numpy
// array must have dtype int8 (TypeError otherwise; copied only when not C-contiguous); any other
// object must be bytes-like, its bytes viewed as int8.
py::array_t<std::int8_t> soft_array(const py::handle &data, const char *argument);

// The number of records in `bytes`: a 1-D array of a whole number of records or a 2-D array of
// shape (n, record bytes); ValueError otherwise, naming the length, width or dimensions.
std::size_t record_count(const py::array &bytes, record_kind kind, const char *argument);

// A C-contiguous copy of `bytes`, or `bytes` itself when it already is one.
py::array_t<std::uint8_t> contiguous(const py::array &bytes);

// For writing into `bytes` directly: ValueError unless it is writable and C-contiguous.
void require_writable(const py::array &bytes, const char *argument);

// `out`, where n records are to be written from `source` (C-contiguous): a writable C-contiguous
// uint8 numpy array of n records, 1-D or 2-D as record_count takes them, sharing no byte with
// `source`.  TypeError for another type or dtype, ValueError for anything else.
py::array destination(const py::handle &out, std::size_t n, record_kind kind, const py::array &source);

// The erasure flags of n blocks (nonzero: the block byte is erased) as a C-contiguous uint8 array:
// `erasures` is a uint8 or bool numpy array, or a bytes-like object, of one flag per block byte,
// 1-D or 2-D as record_count takes blocks.  TypeError for another type or dtype, ValueError for
// another number of blocks.
py::array_t<std::uint8_t> erasure_flags(const py::handle &erasures, std::size_t n);

// ValueError unless the C-contiguous arrays a and b (named so in the message) share no byte.
void require_apart(const py::array &a, const char *a_name, const py::array &b, const char *b_name);

}  // namespace rs204::python

#endif
