# SPDX-License-Identifier: MIT
# Finds the Python interpreter the module is built for: Python3_EXECUTABLE when given, otherwise
# the first of /usr/bin/python3 and the python3 on PATH that imports numpy (a python3 earlier on
# PATH, such as a pyenv one, often lacks it).  Sets RS204_PYTHON_FOUND when that interpreter, its
# headers, numpy and pybind11 are all there and the interpreter runs code of this build's pointer
# size (not so in a -m32 build); otherwise RS204_PYTHON_MISSING says what is missing.
set(RS204_PYTHON_FOUND OFF)
if(NOT Python3_EXECUTABLE)
  find_program(rs204_python_on_path NAMES python3 NO_CACHE)
  foreach(candidate /usr/bin/python3 ${rs204_python_on_path})
    execute_process(COMMAND ${candidate} -c "import numpy"
                    RESULT_VARIABLE rs204_no_numpy OUTPUT_QUIET ERROR_QUIET)
    if(rs204_no_numpy EQUAL 0)
      set(Python3_EXECUTABLE ${candidate} CACHE FILEPATH "The Python interpreter the module is built for")
      break()
    endif()
  endforeach()
endif()

if(NOT Python3_EXECUTABLE)
  set(RS204_PYTHON_MISSING "a python3 that imports numpy (Debian: python3-numpy for /usr/bin/python3)")
  return()
endif()
find_package(Python3 QUIET COMPONENTS Interpreter Development.Module NumPy)
if(NOT Python3_FOUND)
  set(RS204_PYTHON_MISSING "the headers or numpy of ${Python3_EXECUTABLE} (Debian: python3-dev python3-numpy)")
  return()
endif()
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import struct; print(struct.calcsize('P'))"
                OUTPUT_VARIABLE rs204_python_pointer_size OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rs204_python_pointer_size EQUAL CMAKE_SIZEOF_VOID_P)
  set(RS204_PYTHON_MISSING "an interpreter for ${CMAKE_SIZEOF_VOID_P}-byte pointers (${Python3_EXECUTABLE} has ${rs204_python_pointer_size})")
  return()
endif()
find_package(pybind11 CONFIG QUIET)
if(NOT pybind11_FOUND)
  set(RS204_PYTHON_MISSING "pybind11 (Debian: pybind11-dev)")
  return()
endif()
set(RS204_PYTHON_FOUND ON)
