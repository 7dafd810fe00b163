# SPDX-License-Identifier: MIT
# Fails unless the defined global symbols of LIBRARY are exactly those in EXPECTED.  NM_TABLE -D
# reads a shared object's dynamic symbols instead (their version suffix, @@NODE, is dropped).
if(NOT NM_TABLE)
  set(NM_TABLE -g)
endif()
execute_process(COMMAND ${NM} ${NM_TABLE} --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    # 32-bit x86 position-independent code carries the compiler's own hidden helpers that load
    # the program counter; they are not part of the library's interface.
    string(REGEX REPLACE "@.*" "" name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^__x86\\.get_pc_thunk\\.")
      list(APPEND found "${name}")
    endif()
  endif()
endforeach()
list(SORT found)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported symbols: '${found}', expected '${expected}'")
endif()
