# Debian packages, split as Debian splits a library:
#   libquorvane1     the shared libraries, the quorvane-walkthrough and quorvane-model commands
#   libquorvane-dev  headers, the unversioned library names, the CMake package, pkg-config files
# `cpack -G DEB` in the build tree makes both. Dependencies on other packages come from the
# shared libraries (dpkg-shlibdeps); the project's own libraries are found in the package tree.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(QUORVANE_PACKAGE_MAINTAINER "Quorvane developers <quorvane@example.org>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# dpkg-shlibdeps runs in the package's staging folder: the project's libraries lie below it.
string(REGEX REPLACE "^/" "" quorvane_staged_libdir
  "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${quorvane_staged_libdir}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libquorvane${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Descriptions: a summary line, then paragraphs separated by an empty line.
set(quorvane_package_about "Quorvane gives the security entities of a PLM client core their behaviour:
access control items and lists, authorizations, function ACIs and their
groups, conditions, and an administration object that creates them.")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "client-side security core of a PLM platform - shared libraries
${quorvane_package_about}

This package holds libQuorvane, the component library that the platform
loads, the in-memory stand-in platform that it runs on here, the
inspector and its loader, the quorvane-walkthrough command, and
quorvane-model, which shows and checks security model files.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "libquorvane-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
if(quorvane_inspect_needs_json)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "nlohmann-json3-dev")
endif()
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "client-side security core of a PLM platform - development files
${quorvane_package_about}

This package holds the headers, the CMake package (find_package(Quorvane))
and the pkg-config files (quorvane, quorvane-platform, quorvane-inspect).")

include(CPack)
