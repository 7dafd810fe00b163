# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder writes rs204_<version>_<arch>.deb with
# the library, headers, CMake package, pkg-config file, tool and man page.  The GStreamer plugin
# and the Python module stay out of it, so that the library's package depends on no media
# framework or interpreter; they install with `cmake --install`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rs204)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "rs204 maintainers <maintainers@users.noreply.c-seed-7449712c.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_PACKAGE_DESCRIPTION "The shared and static library librs204 with its C and C++ headers,
CMake package and pkg-config file, and the rs204 tool that protects, checks,
repairs and tests streams of packets and 204-byte blocks.")
# Depends from the ELF files' needs (dpkg-shlibdeps); a shlibs file for packages linking librs204.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENTS_ALL runtime development tool)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
