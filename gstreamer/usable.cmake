# SPDX-License-Identifier: MIT
# rs204_gstreamer_usable(VAR): VAR is ON when this is the top-level project, a native build
# without sanitizers that builds the static library, and pkg-config finds GStreamer 1.x whose
# libraries this compiler can link (a -m32 or cross build finds the host's .pc files but cannot
# use them).
function(rs204_gstreamer_usable var)
  set(${var} OFF PARENT_SCOPE)
  if(NOT PROJECT_IS_TOP_LEVEL OR CMAKE_CROSSCOMPILING OR RS204_SANITIZE OR NOT RS204_BUILD_STATIC)
    return()
  endif()
  find_package(PkgConfig QUIET)
  if(NOT PkgConfig_FOUND)
    return()
  endif()
  pkg_check_modules(RS204_GST_PROBE QUIET gstreamer-1.0>=1.20 gstreamer-base-1.0>=1.20)
  if(NOT RS204_GST_PROBE_FOUND)
    return()
  endif()
  include(CheckCSourceCompiles)
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_REQUIRED_INCLUDES ${RS204_GST_PROBE_INCLUDE_DIRS})
  set(CMAKE_REQUIRED_LIBRARIES ${RS204_GST_PROBE_LINK_LIBRARIES})
  check_c_source_compiles("#include <gst/base/gstadapter.h>
    int main(void) { gst_init(0, 0); return gst_adapter_new() == 0; }" RS204_GST_LINKS)
  if(RS204_GST_LINKS)
    set(${var} ON PARENT_SCOPE)
  endif()
endfunction()
