# Configures, builds and runs tests/consumer against the Quorvane installed below PREFIX, found
# through its CMake package (MODE find_package) or its pkg-config files (MODE pkg-config), or
# against the source tree SOURCE_DIR, which it takes in with FetchContent (MODE subproject: no
# PREFIX, and no test framework to be found). The build goes to WORK_DIR; GENERATOR,
# CXX_COMPILER and BUILD_TYPE are the build tree's.
include(${CMAKE_CURRENT_LIST_DIR}/PackagingChecks.cmake)

set(build "${WORK_DIR}/${MODE}")
file(REMOVE_RECURSE "${build}")
set(configure ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer" -B "${build}" -G "${GENERATOR}"
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror")
if(MODE STREQUAL "subproject")
  # Where FetchContent builds it; the library lies at the top of its tree.
  set(prefix "${build}/_deps/quorvane-build")
  set(LIBDIR ".")
else()
  file(REAL_PATH "${PREFIX}" prefix)
endif()
set(pkg_config_path "${prefix}/${LIBDIR}/pkgconfig")
if(MODE STREQUAL "subproject")
  # A project that takes Quorvane in needs neither GoogleTest nor Google Benchmark.
  list(APPEND configure -DQUORVANE_CONSUMER_SOURCE=${SOURCE_DIR} --no-warn-unused-cli
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
elseif(MODE STREQUAL "find_package")
  list(APPEND configure "-DCMAKE_PREFIX_PATH=${prefix}" -DQUORVANE_CONSUMER_HEADER_CHECK=${HEADER_CHECK})
elseif(MODE STREQUAL "pkg-config")
  set(ENV{PKG_CONFIG_PATH} "${pkg_config_path}")
  list(APPEND configure -DQUORVANE_CONSUMER_PKG_CONFIG=ON)
  quorvane_run(COMMAND pkg-config --modversion quorvane OUTPUT modversion)
  if(NOT modversion STREQUAL "${VERSION}\n")
    quorvane_fail("pkg-config gives version '${modversion}'")
  endif()
else()
  quorvane_fail("unknown MODE '${MODE}'")
endif()
quorvane_run(COMMAND ${configure})
quorvane_run(COMMAND ${CMAKE_COMMAND} --build "${build}")

# It found this tree and no other.
if(MODE STREQUAL "find_package")
  file(STRINGS "${build}/CMakeCache.txt" found REGEX "^Quorvane_DIR:")
  if(NOT found STREQUAL "Quorvane_DIR:PATH=${prefix}/${LIBDIR}/cmake/Quorvane")
    quorvane_fail("found another package: ${found}")
  endif()
elseif(MODE STREQUAL "pkg-config")
  file(STRINGS "${build}/CMakeCache.txt" found REGEX "^QuorvaneHost_LIBRARY_DIRS:")
  string(FIND "${found}" "=${pkg_config_path}/" at)
  if(at EQUAL -1)
    quorvane_fail("pkg-config gave another tree: ${found}")
  endif()
endif()

quorvane_run(COMMAND "${build}/quorvane_consumer" OUTPUT out)
if(NOT out MATCHES "^loaded ([^\n]+)\n")
  quorvane_fail("the consumer did not say what it loaded:\n${out}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
file(REAL_PATH "${prefix}/${LIBDIR}/${QUORVANE_SONAME_Quorvane}" expected)
if(NOT loaded STREQUAL expected)
  quorvane_fail("the consumer loaded ${loaded}, not ${expected}")
endif()
string(FIND "${out}" "\nauth-aci-1 \"ACI-1\": access Read" found)
if(found EQUAL -1)
  quorvane_fail("unexpected output of the consumer:\n${out}")
endif()
quorvane_run(COMMAND "${build}/quorvane_codec_consumer" OUTPUT out)
if(NOT out STREQUAL "0AC3\n")
  quorvane_fail("unexpected output of the codec consumer:\n${out}")
endif()
message(STATUS "consumer (${MODE}) against ${prefix}:\n${out}")
# The deprecated spellings are the installed headers'.
if(NOT MODE STREQUAL "subproject")
  quorvane_run(COMMAND "${build}/quorvane_legacy_consumer" OUTPUT out)
  if(NOT out STREQUAL "a PLMPosManager component\n")
    quorvane_fail("unexpected output of the consumer of the deprecated headers:\n${out}")
  endif()
endif()
