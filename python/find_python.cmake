# Finds the Python interpreter the module is built for: Python3_EXECUTABLE when given, otherwise
# the first of /usr/bin/python3 and the python3 on PATH that imports numpy (a python3 earlier on
# PATH, such as a pyenv one, often lacks it).  Sets RS204_PYTHON_FOUND when that interpreter, its
# headers, numpy and pybind11 are all there for this build's target.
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
if(Python3_EXECUTABLE)
  find_package(Python3 QUIET COMPONENTS Interpreter Development.Module NumPy)
  if(Python3_FOUND)
    find_package(pybind11 CONFIG QUIET)
    set(RS204_PYTHON_FOUND ${pybind11_FOUND})
  endif()
endif()
