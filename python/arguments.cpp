// SPDX-License-Identifier: MIT
#include "arguments.hpp"

#include "numpy_api.hpp"

#include <string>

namespace rs204::python {

namespace {

std::string repr_of(const py::handle &value) { return py::repr(value).cast<std::string>(); }

std::string type_name(const py::handle &value) {
    return py::type::handle_of(value).attr("__name__").cast<std::string>();
}

PyArrayObject *as_numpy(const py::array &array) { return reinterpret_cast<PyArrayObject *>(array.ptr()); }

// The bytes of a bytes-like object as a 1-D array of `type` without copying, as numpy.frombuffer.
py::array viewed_as(const py::handle &data, int type) {
    // A count of -1 takes the whole buffer and 0 starts at its first byte. numpy consumes the
    // descriptor's reference, so none is released here. The array keeps the buffer's owner alive
    // and is read-only when the buffer is, which require_writable later relies on.
    PyObject *array = PyArray_FromBuffer(data.ptr(), PyArray_DescrFromType(type), -1, 0);
    if (array == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(array);
}

std::string dtype_name(const py::dtype &type) { return type.attr("name").cast<std::string>(); }

std::string function_name(const signature &parameters) { return std::string(parameters.function) + "()"; }

// The index of the keyword `name` among the parameters, or names.size() for none.
std::size_t parameter_index(const signature &parameters, PyObject *name) {
    std::size_t index = 0;
    for (const char *candidate : parameters.names) {
        // The comparison makes no string object and raises nothing, which keeps an accepted
        // keyword free of allocations.
        if (PyUnicode_CompareWithASCIIString(name, candidate) == 0) return index;
        ++index;
    }
    return index;
}

}  // namespace

// Fills `values`, which must have room for as many pointers as there are names, with borrowed
// references that stay valid only while the caller's arguments do. For decode(b, 'native', out=x),
// nargs is 2 and the keyword out has index 3, so values[3] = args[2 + 0], and values[2] and
// values[4] stay null.
void parse_call(const signature &parameters, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                PyObject **values) {
    const std::size_t count = parameters.names.size();
    const auto given = static_cast<std::size_t>(nargs);
    if (given > parameters.positional)
        throw py::type_error(function_name(parameters) + " takes at most " + std::to_string(parameters.positional) +
                             " positional arguments (" + std::to_string(given) + " given)");
    // Clearing the rest first is what lets the keyword loop tell a free slot from one already
    // filled.
    for (std::size_t i = 0; i < count; ++i) values[i] = i < given ? args[i] : nullptr;
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject *name = PyTuple_GET_ITEM(kwnames, k);
        const std::size_t index = parameter_index(parameters, name);
        // This test has to come before values[index] is read, since an unknown name gives index ==
        // count, one past the end.
        if (index == count)
            throw py::type_error(function_name(parameters) + " got an unexpected keyword argument " + repr_of(name));
        if (values[index] != nullptr)
            throw py::type_error(function_name(parameters) + " got multiple values for argument " + repr_of(name));
        // A vectorcall puts the keyword values right after the positional ones, in the order of
        // kwnames.
        values[index] = args[nargs + k];
    }
    // Required parameters are looked for last because a keyword may have supplied them. The test
    // is for null, so an explicit None counts as given here.
    for (std::size_t i = 0; i < parameters.required; ++i) {
        if (values[i] == nullptr)
            throw py::type_error(function_name(parameters) + " missing required argument '" +
                                 parameters.names.begin()[i] + "'");
    }
}

rs204_layout layout_of(const py::handle &name) {
    if (!name) return RS204_NATIVE;
    // The comparison below takes only str objects. Anything else, None included, falls through to
    // the ValueError.
    if (PyUnicode_Check(name.ptr())) {
        if (PyUnicode_CompareWithASCIIString(name.ptr(), "native") == 0) return RS204_NATIVE;
        if (PyUnicode_CompareWithASCIIString(name.ptr(), "conventional") == 0) return RS204_CONVENTIONAL;
    }
    throw py::value_error("unknown layout " + repr_of(name) + ": use 'native' or 'conventional'");
}

// Checks the element type but neither shape nor strides: record_count checks the shape, and
// contiguous or require_writable the layout in memory. A numpy array comes back as the same
// object, so writes into the result reach the caller's array.
py::array byte_array(const py::handle &data, const char *argument) {
    // Arrays are taken before the buffer test because they offer a buffer too, and viewing an
    // int32 array as bytes would hide its wrong dtype.
    if (py::isinstance<py::array>(data)) {
        auto array = py::reinterpret_borrow<py::array>(data);
        if (PyArray_TYPE(as_numpy(array)) != NPY_UBYTE)
            throw py::type_error(std::string(argument) + " must have dtype uint8, not " + dtype_name(array.dtype()));
        return array;
    }
    if (!PyObject_CheckBuffer(data.ptr()))
        throw py::type_error(std::string(argument) + " must be a uint8 numpy array or a bytes-like object, not " +
                             type_name(data));
    return viewed_as(data, NPY_UBYTE);
}

py::array_t<std::int8_t> soft_array(const py::handle &data, const char *argument) {
    py::object array = py::reinterpret_borrow<py::object>(data);
    if (py::isinstance<py::array>(data)) {
        const py::dtype given = py::reinterpret_borrow<py::array>(data).dtype();
        if (given.num() != NPY_BYTE)
            throw py::type_error(std::string(argument) + " must have dtype int8, not " + dtype_name(given));
    } else if (PyObject_CheckBuffer(data.ptr())) {
        array = viewed_as(data, NPY_BYTE);
    } else {
        throw py::type_error(std::string(argument) + " must be an int8 numpy array or a bytes-like object, not " +
                             type_name(data));
    }
    auto *numpy_array = reinterpret_cast<PyArrayObject *>(array.ptr());
    // A bytes-like object reaches this return too, since its view is one-dimensional and
    // contiguous, so its soft bits are not copied.
    if (PyArray_IS_C_CONTIGUOUS(numpy_array) && PyArray_TYPE(numpy_array) == NPY_BYTE)
        return py::reinterpret_borrow<py::array_t<std::int8_t>>(array);
    return py::array_t<std::int8_t, py::array::c_style>(array);  // copies only when needed
}

// Works on the shape alone, so strided arrays pass. With 188-byte packets, 376 elements give 2
// records, while 400 are refused as 2 and 24 bytes over. An empty 1-D array gives 0 records, which
// is accepted.
std::size_t record_count(const py::array &bytes, record_kind kind, const char *argument) {
    // The messages are made only for a refusal: a call's cost is mostly such checks.
    const auto refused = [&](const std::string &what) { return py::value_error(std::string(argument) + what); };
    if (bytes.ndim() == 1) {
        const auto length = static_cast<std::size_t>(bytes.shape(0));
        if (length % kind.bytes != 0)
            throw refused(" holds " + std::to_string(length) + " bytes, not a whole number of " + std::to_string(kind.bytes) +
                          "-byte " + kind.name + "s (" + std::to_string(length / kind.bytes) + " and " +
                          std::to_string(length % kind.bytes) + " bytes over)");
        return length / kind.bytes;
    }
    if (bytes.ndim() == 2) {
        // Only the width can be wrong in two dimensions; any number of rows is whole, zero
        // included.
        if (static_cast<std::size_t>(bytes.shape(1)) != kind.bytes)
            throw refused(" has rows of " + std::to_string(bytes.shape(1)) + " bytes: a 2-D array of " + kind.name +
                          "s has shape (n, " + std::to_string(kind.bytes) + ")");
        return static_cast<std::size_t>(bytes.shape(0));
    }
    throw refused(" has " + std::to_string(bytes.ndim()) + " dimensions: give 1-D bytes or a 2-D (n, " +
                  std::to_string(kind.bytes) + ") array");
}

// The result has to outlive every raw pointer taken from it, as it may be the only owner of a
// fresh copy.
py::array_t<std::uint8_t> contiguous(const py::array &bytes) {
    if (PyArray_IS_C_CONTIGUOUS(as_numpy(bytes)) && PyArray_TYPE(as_numpy(bytes)) == NPY_UBYTE)
        return py::reinterpret_borrow<py::array_t<std::uint8_t>>(bytes);
    return py::array_t<std::uint8_t, py::array::c_style>(bytes);  // copies only when needed
}

void require_writable(const py::array &bytes, const char *argument) {
    if (!bytes.writeable())
        throw py::value_error(std::string(argument) + " is read-only: the results are written into it");
    // Where input is only read, contiguous() may copy it. Here a copy would receive the results
    // and the caller's array would stay unchanged, so a strided array is refused.
    if (!(bytes.flags() & py::array::c_style))
        throw py::value_error(std::string(argument) +
                              " is not C-contiguous: the results are written into it directly"
                              " (numpy.ascontiguousarray() gives a contiguous copy)");
}

py::array destination(const py::handle &out, std::size_t n, record_kind kind, const py::array &source) {
    // byte_array alone would also take a bytearray, so the requirement of a numpy array is checked
    // first.
    if (!py::isinstance<py::array>(out))
        throw py::type_error("out must be a uint8 numpy array, not " + type_name(out));
    py::array array = byte_array(out, "out");
    const std::size_t records = record_count(array, kind, "out");
    if (records != n)
        throw py::value_error("out has room for " + std::to_string(records) + " " + kind.name + "s, not " +
                              std::to_string(n));
    // Contiguity has to be settled before require_apart, which takes an array's memory to be the
    // nbytes that follow its first element.
    require_writable(array, "out");
    require_apart(array, "out", source, "the input");
    return array;
}

py::array_t<std::uint8_t> erasure_flags(const py::handle &erasures, std::size_t n) {
    py::object flags = py::reinterpret_borrow<py::object>(erasures);
    if (py::isinstance<py::array>(erasures)) {
        const py::dtype given = py::reinterpret_borrow<py::array>(erasures).dtype();
        // The view shares the bool array's memory and gives it the dtype that byte_array accepts.
        // Without it, bool flags would be refused there.
        if (given.num() == NPY_BOOL)
            flags = flags.attr("view")(py::dtype::of<std::uint8_t>());  // numpy's bools are bytes 0 and 1
        else if (given.num() != NPY_UBYTE)
            throw py::type_error("erasures must have dtype uint8 or bool, not " + dtype_name(given));
    }
    const py::array array = byte_array(flags, "erasures");
    const std::size_t records = record_count(array, block_records, "erasures");
    // The engine reads 204 flags for each of the n blocks, so flags for fewer blocks would be read
    // past their end.
    if (records != n)
        throw py::value_error("erasures holds the flags of " + std::to_string(records) + " blocks, not " +
                              std::to_string(n));
    return contiguous(array);
}

void require_apart(const py::array &a, const char *a_name, const py::array &b, const char *b_name) {
    const auto *a_first = static_cast<const std::uint8_t *>(a.data());
    const auto *b_first = static_cast<const std::uint8_t *>(b.data());
    // Two half-open ranges overlap exactly when each starts before the other ends. Arrays at bytes
    // 0 to 203 and 204 to 407 touch but pass, since 204 < 204 is false. Two empty arrays pass as
    // well.
    if (a_first < b_first + b.nbytes() && b_first < a_first + a.nbytes())
        throw py::value_error(std::string(a_name) + " shares memory with " + b_name + ": give a separate array");
}

}  // namespace rs204::python
