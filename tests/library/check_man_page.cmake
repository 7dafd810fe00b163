# SPDX-License-Identifier: MIT
# Renders the man page PAGE with man -l, every roff warning on: it must render, and say nothing
# on stderr.
find_program(MAN man)
if(NOT MAN)
  message(FATAL_ERROR "man is not installed (scripts/setup.sh test installs man-db)")
endif()
set(ENV{LC_ALL} C.UTF-8)  # a locale every Debian system has, so that man has nothing to say about it
set(ENV{MANWIDTH} 80)
set(ENV{MANPAGER} cat)
execute_process(COMMAND ${MAN} --warnings=w -E UTF-8 -l ${PAGE}
  OUTPUT_VARIABLE page ERROR_VARIABLE complaints RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} exited with '${status}':\n${complaints}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES)
  if(NOT page MATCHES "\n${section}\n")
    message(FATAL_ERROR "the rendered page has no ${section} section")
  endif()
endforeach()
