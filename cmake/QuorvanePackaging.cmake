# Debian packages, split as Debian splits a library, one package per install component:
#   libquorvane1          libQuorvane.so.1                     (Library)
#   libquorvaneplatform1  libQuorvanePlatform.so.1, the stand-in platform (Platform)
#   libquorvaneinspect1   libQuorvaneInspect.so.1, the inspector and its loader (Inspect)
#   quorvane-tools        quorvane-model, quorvane-walkthrough, their manual pages (Tools)
#   libquorvane-dev       headers, the unversioned library names, the CMake package and the
#                         pkg-config files (Development)
# and <package>-dbgsym (a .ddeb) with the debug symbols of each package that holds binaries.
#
# `cmake --workflow --preset package` makes them in a tree of their own: RelWithDebInfo with
# Debian's hardening flags, the prefix /usr (so that the libraries go to the multiarch folder),
# unstripped until cpack splits the debug symbols off. What CPack does not do is in packaging/:
# every package's copyright and changelog, the ldconfig trigger, and FinishPackages.cmake, which
# cpack runs on the packages it made (symbols files, no ldconfig scripts, the debug packages'
# documents).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(QUORVANE_PACKAGE_MAINTAINER "Quorvane developers <quorvane@example.org>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_PACKAGE_MAINTAINER}")
# cpack strips the binaries itself as it moves their debug symbols to the debug packages.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# One source for all: the packages come from this tree, in one version.
set(CPACK_DEBIAN_PACKAGE_SOURCE ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg-shlibdeps runs in one package's staging folder: the project's other libraries are found
# where the build made them, and the dependencies on their packages are the components' own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
foreach(library IN LISTS quorvane_libraries)
  get_target_property(folder ${library} BINARY_DIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${folder}")
endforeach()

# Descriptions: a summary line, then paragraphs separated by an empty line.
set(quorvane_package_about "Quorvane gives the security entities of a PLM client core their behaviour:
access control items and lists, authorizations, function ACIs and their
groups, conditions, and an administration object that creates them.")

# The package of each component, and what it holds. A library's package is named after its
# SONAME, as Debian names them.
set(quorvane_library_packages "")
foreach(library_component IN LISTS quorvane_library_components)
  string(REPLACE ":" ";" library_component "${library_component}")
  list(GET library_component 0 library)
  list(GET library_component 1 component)
  string(TOUPPER ${component} upper)
  get_target_property(abi ${library} SOVERSION)
  string(TOLOWER "lib${library}${abi}" package)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_${upper}_DEBUGINFO_PACKAGE ON)
  # ldconfig runs once after dpkg has installed every package, instead of from each package's
  # maintainer scripts (FinishPackages.cmake drops the ones cpack writes).
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/packaging/triggers")
  list(APPEND quorvane_library_packages ${package})
endforeach()

set(CPACK_COMPONENT_LIBRARY_DEPENDS Platform)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "client-side security core of a PLM platform - shared library
${quorvane_package_about}

This package holds libQuorvane, the component library that the platform
loads by its name.")

set(CPACK_COMPONENT_PLATFORM_DESCRIPTION
  "in-memory stand-in of a PLM platform for Quorvane - shared library
${quorvane_package_about}

This package holds libQuorvanePlatform, the in-memory implementation of
the platform's interfaces that Quorvane runs on here (component runtime,
base types, client core, dictionary and people-organization objects), and
the host API that opens a client-core session.")

set(CPACK_COMPONENT_INSPECT_DEPENDS Platform)
set(CPACK_COMPONENT_INSPECT_DESCRIPTION
  "model inspector and loader for Quorvane - shared library
${quorvane_package_about}

This package holds libQuorvaneInspect, which walks a security model through
the published interfaces, renders it as a text tree, JSON and Graphviz, and
reads a model file back into a session.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quorvane-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DEBUGINFO_PACKAGE ON)
set(CPACK_COMPONENT_TOOLS_DEPENDS Library Platform Inspect)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "commands of Quorvane, the security core of a PLM platform
${quorvane_package_about}

This package holds quorvane-model, which shows and checks security model
files, and quorvane-walkthrough, which builds a small model step by step.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquorvane-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Library Platform Inspect)
if(quorvane_inspect_needs_json)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "nlohmann-json3-dev")
endif()
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "client-side security core of a PLM platform - development files
${quorvane_package_about}

This package holds the headers, the CMake package (find_package(Quorvane))
and the pkg-config files (quorvane, quorvane-platform, quorvane-inspect).")

set(CPACK_COMPONENTS_ALL Library Platform Tools Development)
if(quorvane_inspect_target)
  list(APPEND CPACK_COMPONENTS_ALL Inspect)
else()
  list(REMOVE_ITEM CPACK_COMPONENT_TOOLS_DEPENDS Inspect)
  list(REMOVE_ITEM CPACK_COMPONENT_DEVELOPMENT_DEPENDS Inspect)
endif()

# Every package's copyright and changelog. The changelog's newest entry is this version.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" quorvane_changelog_top LIMIT_COUNT 1)
if(NOT quorvane_changelog_top MATCHES "^quorvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins '${quorvane_changelog_top}': its newest entry "
    "must be version ${PROJECT_VERSION}, the project's")
endif()
find_program(QUORVANE_GZIP gzip REQUIRED)
set(quorvane_changelog "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging")
execute_process(COMMAND "${QUORVANE_GZIP}" -9n -c "${PROJECT_SOURCE_DIR}/packaging/changelog"
  OUTPUT_FILE "${quorvane_changelog}" COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/packaging/changelog")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  # Only in the packages: a plain install of the tree leaves them out.
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${quorvane_changelog}"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
    COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()

# What FinishPackages.cmake needs to know (cpack hands it the CPACK_ variables).
set(CPACK_QUORVANE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_QUORVANE_READELF "${CMAKE_READELF}")
set(CPACK_QUORVANE_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_QUORVANE_DEVELOPMENT_PACKAGE ${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME})
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/FinishPackages.cmake")

include(CPack)
