// SPDX-License-Identifier: MIT
#include "arguments.hpp"

#include <string>

namespace rs204::python {

namespace {

std::string repr_of(const py::handle &value) { return py::repr(value).cast<std::string>(); }

std::string type_name(const py::handle &value) {
    return py::type::handle_of(value).attr("__name__").cast<std::string>();
}

std::string dtype_name(const py::dtype &type) { return type.attr("name").cast<std::string>(); }

}  // namespace

rs204_layout layout_of(const py::handle &name) {
    if (py::isinstance<py::str>(name)) {
        const std::string text = name.cast<std::string>();
        if (text == "native") return RS204_NATIVE;
        if (text == "conventional") return RS204_CONVENTIONAL;
    }
    throw py::value_error("unknown layout " + repr_of(name) + ": use 'native' or 'conventional'");
}

py::array byte_array(const py::handle &data, const char *argument) {
    if (py::isinstance<py::array>(data)) {
        auto array = py::reinterpret_borrow<py::array>(data);
        if (array.dtype().num() != py::dtype::of<std::uint8_t>().num())
            throw py::type_error(std::string(argument) + " must have dtype uint8, not " + dtype_name(array.dtype()));
        return array;
    }
    if (!PyObject_CheckBuffer(data.ptr()))
        throw py::type_error(std::string(argument) + " must be a uint8 numpy array or a bytes-like object, not " +
                             type_name(data));
    return py::module_::import("numpy").attr("frombuffer")(data, py::dtype::of<std::uint8_t>());
}

py::array_t<std::int8_t> soft_array(const py::handle &data, const char *argument) {
    py::object array = py::reinterpret_borrow<py::object>(data);
    if (py::isinstance<py::array>(data)) {
        const py::dtype given = py::reinterpret_borrow<py::array>(data).dtype();
        if (given.num() != py::dtype::of<std::int8_t>().num())
            throw py::type_error(std::string(argument) + " must have dtype int8, not " + dtype_name(given));
    } else if (PyObject_CheckBuffer(data.ptr())) {
        array = py::module_::import("numpy").attr("frombuffer")(data, py::dtype::of<std::int8_t>());
    } else {
        throw py::type_error(std::string(argument) + " must be an int8 numpy array or a bytes-like object, not " +
                             type_name(data));
    }
    return py::array_t<std::int8_t, py::array::c_style>(array);  // copies only when needed
}

std::size_t record_count(const py::array &bytes, record_kind kind, const char *argument) {
    const std::string name(argument);
    const std::string record_bytes = std::to_string(kind.bytes);
    if (bytes.ndim() == 1) {
        const auto length = static_cast<std::size_t>(bytes.shape(0));
        if (length % kind.bytes != 0)
            throw py::value_error(name + " holds " + std::to_string(length) + " bytes, not a whole number of " +
                                  record_bytes + "-byte " + kind.name + "s (" + std::to_string(length / kind.bytes) +
                                  " and " + std::to_string(length % kind.bytes) + " bytes over)");
        return length / kind.bytes;
    }
    if (bytes.ndim() == 2) {
        if (static_cast<std::size_t>(bytes.shape(1)) != kind.bytes)
            throw py::value_error(name + " has rows of " + std::to_string(bytes.shape(1)) + " bytes: a 2-D array of " +
                                  kind.name + "s has shape (n, " + record_bytes + ")");
        return static_cast<std::size_t>(bytes.shape(0));
    }
    throw py::value_error(name + " has " + std::to_string(bytes.ndim()) + " dimensions: give 1-D bytes or a 2-D (n, " +
                          record_bytes + ") array");
}

py::array_t<std::uint8_t> contiguous(const py::array &bytes) {
    return py::array_t<std::uint8_t, py::array::c_style>(bytes);  // copies only when needed
}

void require_writable(const py::array &bytes, const char *argument) {
    if (!bytes.writeable())
        throw py::value_error(std::string(argument) + " is read-only: the results are written into it");
    if (!(bytes.flags() & py::array::c_style))
        throw py::value_error(std::string(argument) +
                              " is not C-contiguous: the results are written into it directly"
                              " (numpy.ascontiguousarray() gives a contiguous copy)");
}

py::array destination(const py::handle &out, std::size_t n, record_kind kind, const py::array &source) {
    if (!py::isinstance<py::array>(out))
        throw py::type_error("out must be a uint8 numpy array, not " + type_name(out));
    py::array array = byte_array(out, "out");
    const std::size_t records = record_count(array, kind, "out");
    if (records != n)
        throw py::value_error("out has room for " + std::to_string(records) + " " + kind.name + "s, not " +
                              std::to_string(n));
    require_writable(array, "out");
    require_apart(array, "out", source, "the input");
    return array;
}

py::array_t<std::uint8_t> erasure_flags(const py::handle &erasures, std::size_t n) {
    py::object flags = py::reinterpret_borrow<py::object>(erasures);
    if (py::isinstance<py::array>(erasures)) {
        const py::dtype given = py::reinterpret_borrow<py::array>(erasures).dtype();
        if (given.num() == py::dtype::of<bool>().num())
            flags = flags.attr("view")(py::dtype::of<std::uint8_t>());  // numpy's bools are bytes 0 and 1
        else if (given.num() != py::dtype::of<std::uint8_t>().num())
            throw py::type_error("erasures must have dtype uint8 or bool, not " + dtype_name(given));
    }
    const py::array array = byte_array(flags, "erasures");
    const std::size_t records = record_count(array, block_records, "erasures");
    if (records != n)
        throw py::value_error("erasures holds the flags of " + std::to_string(records) + " blocks, not " +
                              std::to_string(n));
    return contiguous(array);
}

void require_apart(const py::array &a, const char *a_name, const py::array &b, const char *b_name) {
    const auto *a_first = static_cast<const std::uint8_t *>(a.data());
    const auto *b_first = static_cast<const std::uint8_t *>(b.data());
    if (a_first < b_first + b.nbytes() && b_first < a_first + a.nbytes())
        throw py::value_error(std::string(a_name) + " shares memory with " + b_name + ": give a separate array");
}

}  // namespace rs204::python
