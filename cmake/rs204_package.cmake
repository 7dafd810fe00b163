# SPDX-License-Identifier: MIT
# Installs the CMake package (rs204Config.cmake, its version file and the exported targets) and
# the pkg-config file, relocatable: every path is relative to where they are installed (but for
# the pkg-config file of a system install, below).
include(CMakePackageConfigHelpers)

set(rs204_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/rs204)
install(EXPORT rs204_targets NAMESPACE rs204:: FILE rs204Targets.cmake
  DESTINATION ${rs204_cmake_dir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/rs204Config.cmake.in
  ${PROJECT_BINARY_DIR}/rs204Config.cmake INSTALL_DESTINATION ${rs204_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rs204ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rs204Config.cmake ${PROJECT_BINARY_DIR}/rs204ConfigVersion.cmake
  DESTINATION ${rs204_cmake_dir} COMPONENT development)

# pkg-config: the prefix is found from the file's own folder, ${pcfiledir}, unless the library
# folder was given as an absolute path or the prefix is the system's, /usr: pkg-config leaves out
# the compiler's default folders (-I/usr/include, -L/usr/lib/<multiarch>) only when they are
# written as such, so a system install prints no -I or -L.
set(rs204_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(rs204_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH rs204_pc_prefix /prefix/${rs204_pkgconfig_dir} /prefix)
  string(REGEX REPLACE "/$" "" rs204_pc_prefix "\${pcfiledir}/${rs204_pc_prefix}")
endif()
foreach(kind IN ITEMS libdir includedir)
  string(TOUPPER ${kind} dir)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(rs204_pc_${kind} "${CMAKE_INSTALL_${dir}}")
  else()
    set(rs204_pc_${kind} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# What a static link adds: the C++ runtime (see the top-level CMakeLists.txt).
set(rs204_pc_libs_private "")
foreach(library IN LISTS rs204_cxx_runtime)
  string(APPEND rs204_pc_libs_private " -l${library}")
endforeach()
string(STRIP "${rs204_pc_libs_private}" rs204_pc_libs_private)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rs204.pc.in ${PROJECT_BINARY_DIR}/rs204.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/rs204.pc DESTINATION ${rs204_pkgconfig_dir} COMPONENT development)
