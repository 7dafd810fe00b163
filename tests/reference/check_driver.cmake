# SPDX-License-Identifier: MIT
# Runs DRIVER: it must exit 0 and print nothing on stdout or stderr.
execute_process(COMMAND ${DRIVER} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "driver exited with '${status}'")
endif()
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "driver printed: stdout '${out}' stderr '${err}'")
endif()
