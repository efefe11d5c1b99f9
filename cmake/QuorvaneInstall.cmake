# Installation: the shared libraries with their SONAMEs, the public headers under one include
# folder, the CMake package Quorvane (targets Quorvane::Quorvane, Quorvane::Platform,
# Quorvane::Inspect), pkg-config files, the commands with their manual pages, and the Debian
# packages cpack makes from them.
#
#   <prefix>/include/quorvane/{platform,standin,core,inspect}/...   -I<prefix>/include/quorvane
#   <libdir>/libQuorvane.so.1 -> libQuorvane.so.1.0.0   loaded by its SONAME
#   <libdir>/cmake/Quorvane/QuorvaneConfig.cmake        find_package(Quorvane 1.0 CONFIG)
#   <libdir>/pkgconfig/quorvane*.pc                     relocatable: paths from ${pcfiledir}
#   <prefix>/bin/quorvane-walkthrough                   finds libQuorvane.so.1 relative to itself
#   <prefix>/bin/quorvane-model                         loads it through its run path
#   <prefix>/share/man/man1/quorvane-*.1.gz
# <libdir> is GNUInstallDirs' lib folder: lib/<multiarch> for the prefix /usr on Debian.
#
# Components, one a Debian package (QuorvanePackaging.cmake): Library (libQuorvane), Platform
# (the stand-in platform), Inspect (the inspector), Tools (the commands and their manual pages)
# and Development (headers, the libraries' unversioned names, the CMake package, pkg-config
# files).
include(CMakePackageConfigHelpers)

set(QUORVANE_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/quorvane")
set(QUORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane")
set(QUORVANE_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# The inspector and the commands are optional parts of the tree.
set(quorvane_libraries Quorvane QuorvanePlatform)
set(quorvane_inspect_target "")
set(quorvane_inspect_needs_json FALSE)
if(TARGET Quorvane::Inspect)
  get_target_property(quorvane_inspect_target Quorvane::Inspect ALIASED_TARGET)
  list(APPEND quorvane_libraries ${quorvane_inspect_target})
  set_target_properties(${quorvane_inspect_target} PROPERTIES EXPORT_NAME Inspect)
  # Its users need nlohmann-json only if its interface names it: a shared inspector that keeps
  # it inside asks nothing of them.
  get_target_property(quorvane_inspect_interface ${quorvane_inspect_target}
    INTERFACE_LINK_LIBRARIES)
  if(quorvane_inspect_interface MATCHES "nlohmann_json::")
    set(quorvane_inspect_needs_json TRUE)
  endif()
endif()

set_target_properties(Quorvane PROPERTIES EXPORT_NAME Quorvane)
set_target_properties(QuorvanePlatform PROPERTIES EXPORT_NAME Platform)
set_target_properties(quorvane_platform_interfaces PROPERTIES EXPORT_NAME PlatformInterfaces)
# Installed libraries find each other beside themselves, wherever the tree is unpacked.
set_target_properties(${quorvane_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

# Each library is a component of its own: a Debian package holds one shared library.
set(quorvane_library_components Quorvane:Library QuorvanePlatform:Platform)
if(quorvane_inspect_target)
  list(APPEND quorvane_library_components ${quorvane_inspect_target}:Inspect)
endif()
foreach(library_component IN LISTS quorvane_library_components)
  string(REPLACE ":" ";" library_component "${library_component}")
  list(GET library_component 0 library)
  list(GET library_component 1 component)
  install(TARGETS ${library}
    EXPORT QuorvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT ${component}
      NAMELINK_COMPONENT Development)
endforeach()
install(TARGETS quorvane_platform_interfaces EXPORT QuorvaneTargets)

# Public headers: the platform's interfaces, the exported codec class with its export macro, the
# names of the library's codes, the stand-in's host API and the inspector. The stand-in's other
# headers and the library's own stay in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/
  DESTINATION ${QUORVANE_INSTALL_INCLUDEDIR}/platform
  COMPONENT Development
  FILES_MATCHING PATTERN "*.h")
set(quorvane_host_headers ClientCoreHost.h RuntimeHost.h)
list(TRANSFORM quorvane_host_headers PREPEND ${PROJECT_SOURCE_DIR}/standin/
  OUTPUT_VARIABLE quorvane_host_header_files)
install(FILES ${quorvane_host_header_files}
  DESTINATION ${QUORVANE_INSTALL_INCLUDEDIR}/standin
  COMPONENT Development)
# The host API's first spellings, platform/standin/X.h, forward to standin/X.h through 1.x.
foreach(header IN LISTS quorvane_host_headers)
  set(quorvane_forwarded_header "${header}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ForwardingHeader.h.in
    ${PROJECT_BINARY_DIR}/forwarding/platform/standin/${header} @ONLY)
endforeach()
install(DIRECTORY ${PROJECT_BINARY_DIR}/forwarding/platform/standin
  DESTINATION ${QUORVANE_INSTALL_INCLUDEDIR}/platform
  COMPONENT Development)
install(FILES
  ${PROJECT_SOURCE_DIR}/core/PLMPosObjectBase.h
  ${PROJECT_SOURCE_DIR}/core/QuorvaneCodes.h
  ${PROJECT_SOURCE_DIR}/core/QuorvaneExport.h
  DESTINATION ${QUORVANE_INSTALL_INCLUDEDIR}/core
  COMPONENT Development)
if(quorvane_inspect_target)
  install(FILES ${PROJECT_SOURCE_DIR}/inspect/QuorvaneInspect.h
    ${PROJECT_SOURCE_DIR}/inspect/QuorvaneLoader.h
    ${PROJECT_SOURCE_DIR}/inspect/QuorvaneFiles.h
    ${PROJECT_SOURCE_DIR}/inspect/QuorvaneReview.h
    ${PROJECT_SOURCE_DIR}/inspect/QuorvaneDiff.h
    ${PROJECT_SOURCE_DIR}/inspect/QuorvaneLint.h
    ${PROJECT_SOURCE_DIR}/inspect/QuorvaneCases.h
    DESTINATION ${QUORVANE_INSTALL_INCLUDEDIR}/inspect
    COMPONENT Development)
endif()

# The CMake package.
set(quorvane_config_dependencies "")
set(quorvane_inspect_requires "quorvane-platform")
if(quorvane_inspect_needs_json)
  set(quorvane_config_dependencies "find_dependency(nlohmann_json 3)")
  set(quorvane_inspect_requires "quorvane-platform nlohmann_json")
endif()
install(EXPORT QuorvaneTargets
  NAMESPACE Quorvane::
  DESTINATION ${QUORVANE_INSTALL_CMAKEDIR}
  COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake
  INSTALL_DESTINATION ${QUORVANE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake
  ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  DESTINATION ${QUORVANE_INSTALL_CMAKEDIR}
  COMPONENT Development)

# pkg-config files. They find the prefix from their own folder, so that an unpacked tree works
# wherever it lies; an absolute library or include folder makes them absolute.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(quorvane_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(quorvane_pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(quorvane_pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}/quorvane")
else()
  file(RELATIVE_PATH quorvane_pc_up "/root/${QUORVANE_INSTALL_PKGCONFIGDIR}" "/root")
  string(REGEX REPLACE "/$" "" quorvane_pc_up "${quorvane_pc_up}")
  set(quorvane_pc_prefix "\${pcfiledir}/${quorvane_pc_up}")
  set(quorvane_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(quorvane_pc_includedir "\${prefix}/${QUORVANE_INSTALL_INCLUDEDIR}")
endif()

function(quorvane_pkg_config file library description requires)
  set(pc_name "${file}")
  set(pc_library "${library}")
  set(pc_description "${description}")
  set(pc_requires "${requires}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Quorvane.pc.in
    ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc
    DESTINATION ${QUORVANE_INSTALL_PKGCONFIGDIR}
    COMPONENT Development)
endfunction()

quorvane_pkg_config(quorvane-platform QuorvanePlatform
  "The in-memory stand-in of the PLM platform, with its host API" "")
quorvane_pkg_config(quorvane Quorvane
  "Client-side security core of a PLM platform: the attribute codec" "quorvane-platform")
if(quorvane_inspect_target)
  quorvane_pkg_config(quorvane-inspect ${quorvane_inspect_target}
    "Text, JSON and DOT views of a Quorvane security model" "${quorvane_inspect_requires}")
endif()

# The commands. The walkthrough finds libQuorvane.so.1 relative to itself, quorvane-model loads it
# by its name, as both find their libraries: through their run path, wherever the tree is
# unpacked.
file(RELATIVE_PATH quorvane_libdir_from_bindir
  "/root/${CMAKE_INSTALL_BINDIR}" "/root/${CMAKE_INSTALL_LIBDIR}")
set(quorvane_commands "")
foreach(command quorvane-walkthrough quorvane-model)
  if(TARGET ${command})
    list(APPEND quorvane_commands ${command})
    set_target_properties(${command} PROPERTIES
      INSTALL_RPATH "$ORIGIN/${quorvane_libdir_from_bindir}")
    install(TARGETS ${command} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
  endif()
endforeach()

# Their manual pages, which help2man makes from their --help and --version; compressed as Debian
# wants them (gzip -9n: no name, no time, the same bytes every build). They are made where the
# built commands run here: not in a cross build, nor in the fuzzer's, whose programs need clang's
# sanitizer runtime.
find_program(QUORVANE_HELP2MAN help2man)
find_program(QUORVANE_GZIP gzip)
set(quorvane_command_summary_quorvane-walkthrough
  "build a small security model through Quorvane's interfaces, step by step")
set(quorvane_command_summary_quorvane-model "show and check Quorvane security model files")
if(quorvane_commands AND NOT CMAKE_CROSSCOMPILING AND NOT QUORVANE_BUILD_FUZZER)
  if(QUORVANE_HELP2MAN AND QUORVANE_GZIP)
    set(quorvane_manual_pages "")
    foreach(command IN LISTS quorvane_commands)
      set(page "${PROJECT_BINARY_DIR}/man/${command}.1")
      add_custom_command(OUTPUT "${page}.gz"
        COMMAND "${QUORVANE_HELP2MAN}" --no-info --section=1
          "--name=${quorvane_command_summary_${command}}" --output=${page} $<TARGET_FILE:${command}>
        COMMAND "${QUORVANE_GZIP}" -9nf "${page}"
        DEPENDS ${command}
        COMMENT "Manual page of ${command}"
        VERBATIM)
      list(APPEND quorvane_manual_pages "${page}.gz")
    endforeach()
    add_custom_target(quorvane_manual_pages ALL DEPENDS ${quorvane_manual_pages})
    install(FILES ${quorvane_manual_pages}
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      COMPONENT Tools)
  else()
    message(STATUS "help2man is not installed (Debian: help2man): no manual pages for "
      "${quorvane_commands}")
  endif()
endif()

if(PROJECT_IS_TOP_LEVEL)
  include(${CMAKE_CURRENT_LIST_DIR}/QuorvanePackaging.cmake)
endif()
