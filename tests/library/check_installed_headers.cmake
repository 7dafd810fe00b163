# SPDX-License-Identifier: MIT
# Fails unless PREFIX/include holds exactly the headers in EXPECTED, all in PREFIX/include/rs204.
file(GLOB_RECURSE found RELATIVE ${PREFIX}/include ${PREFIX}/include/*)
list(SORT found)
set(expected "")
foreach(header IN LISTS EXPECTED)
  list(APPEND expected rs204/${header})
endforeach()
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed under include/: '${found}', expected '${expected}'")
endif()
