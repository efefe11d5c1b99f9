cmake_minimum_required(VERSION 3.25)
# The ABI of the shared libraries, as abidw writes it from a build with debug information: every
# type the installed headers define, reachable from an exported name or not, and every exported
# function and variable. abi/ keeps one file per library, <SONAME>.abi, written from a g++ 12
# Debug build (the file is the compiler's view: another compiler or version writes another).
# abi/abidiff.abignore says which types are not Quorvane's, and are left out of the comparison.
#
#   cmake -DMODE=headers -DBUILD_DIR=<tree> -DINCLUDEDIR=<include> -DWORK_DIR=<folder> -P Abi.cmake
#       installs the tree's public headers below WORK_DIR, where the other modes read them
#   cmake -DMODE=check -DLIBRARY=<built lib*.so.N> -DKEPT=<abi/lib*.so.N.abi> -DVERSION=<project>
#         -DWORK_DIR=... -P Abi.cmake
#       compares the built library's ABI with the kept one: fails on an error or an incompatible
#       change (abidiff's exit bits 1, 2 and 8), on a virtual operation moved from its slot, and
#       on a name added to the version node of an earlier release; prints compatible changes
#       (bit 4) and passes
#   cmake -DMODE=update -DLIBRARIES=<lib*.so.N>,... -DABI_DIR=<abi/> -DWORK_DIR=... -P Abi.cmake
#       writes the kept files anew from the built libraries
# Every mode is given SOURCE_DIR, ABIDW and ABIDIFF; without abidw and abidiff it says so and
# skips (exit 77).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QuorvaneRun.cmake)
set(headers "${WORK_DIR}/headers")

# The library's ABI as abidw writes it, without paths or source lines, so that a kept file
# changes only with the ABI.
function(quorvane_abi_write library out)
  file(GLOB_RECURSE installed "${headers}/*.h")
  if(NOT installed)
    message(FATAL_ERROR "no public headers below ${headers}: the test abi_headers makes them")
  endif()
  get_filename_component(folder "${out}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  quorvane_run(COMMAND "${ABIDW}" --load-all-types --drop-private-types --headers-dir "${headers}"
    --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash
    --out-file "${out}" "${library}")
  # Translation units are named relative to the source tree, wherever it lies.
  file(READ "${out}" text)
  string(REPLACE " path='${SOURCE_DIR}/" " path='" text "${text}")
  file(WRITE "${out}" "${text}")
endfunction()

# The slot of every virtual operation in an ABI file, as <mangled name>=<vtable offset>.
function(quorvane_abi_slots file out)
  file(READ "${file}" xml)
  string(REGEX MATCHALL
    "vtable-offset='-?[0-9]+'>[^<]*<function-decl name='[^']*' mangled-name='[^']*'" found "${xml}")
  set(slots "")
  foreach(entry IN LISTS found)
    string(REGEX MATCH "vtable-offset='(-?[0-9]+)'>[^<]*<function-decl name='[^']*' mangled-name='([^']*)'"
      parts "${entry}")
    list(APPEND slots "${CMAKE_MATCH_2}=${CMAKE_MATCH_1}")
  endforeach()
  list(REMOVE_DUPLICATES slots)
  set(${out} "${slots}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${ABIDW}" OR NOT EXISTS "${ABIDIFF}")
  message("skipped: abidw and abidiff are not installed (Debian: abigail-tools)")
  cmake_language(EXIT 77)
endif()

if(MODE STREQUAL "headers")
  file(REMOVE_RECURSE "${WORK_DIR}/install")
  quorvane_run(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component Development
    --prefix "${WORK_DIR}/install")
  file(REMOVE_RECURSE "${headers}")
  file(RENAME "${WORK_DIR}/install/${INCLUDEDIR}/quorvane" "${headers}")
  file(REMOVE_RECURSE "${WORK_DIR}/install")
elseif(MODE STREQUAL "check")
  get_filename_component(name "${KEPT}" NAME)
  if(NOT EXISTS "${KEPT}")
    message(FATAL_ERROR "no kept ABI ${KEPT}: a new library's is written with the target "
      "quorvane_abi_update")
  endif()
  set(built "${WORK_DIR}/built/${name}")
  quorvane_abi_write("${LIBRARY}" "${built}")
  get_filename_component(kept_folder "${KEPT}" DIRECTORY)
  execute_process(COMMAND "${ABIDIFF}" --non-reachable-types
    --suppressions "${kept_folder}/abidiff.abignore" "${KEPT}" "${built}"
    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
  if(NOT status MATCHES "^[0-9]+$")
    message(FATAL_ERROR "abidiff did not run: ${status}")
  endif()
  math(EXPR failing "${status} & 11")  # error 1, usage error 2, incompatible change 8
  # abidiff compares a public class's virtual operations only where an exported function's
  # signature reaches the class; an interface, reached by its static members alone, is not. So
  # every virtual operation of a public class must also keep its slot.
  quorvane_abi_slots("${built}" built_slots)
  foreach(slot IN LISTS built_slots)
    string(REGEX MATCH "^(.*)=(.*)$" parts "${slot}")
    list(APPEND slots_of_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
  quorvane_abi_slots("${KEPT}" kept_slots)
  set(moved "")
  foreach(slot IN LISTS kept_slots)
    string(REGEX MATCH "^(.*)=(.*)$" parts "${slot}")
    set(now "${slots_of_${CMAKE_MATCH_1}}")
    if(NOT CMAKE_MATCH_2 IN_LIST now)
      if(now STREQUAL "")
        set(now "gone")
      endif()
      string(APPEND moved "  ${CMAKE_MATCH_1}: vtable slot ${CMAKE_MATCH_2}, now ${now}\n")
    endif()
  endforeach()
  if(moved)
    set(failing 1)
    string(APPEND report "Virtual operations that left their slot:\n${moved}")
  endif()
  # What this release adds takes a version node of its own (the library's list), so that the
  # symbols file asks for this release of a program that uses it.
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" release "${VERSION}")
  string(REGEX MATCHALL "\n  \\[A\\] [^\n]*@@QUORVANE_[0-9]+\\.[0-9]+}" added "${report}")
  foreach(line IN LISTS added)
    string(REGEX MATCH "@@QUORVANE_([0-9]+\\.[0-9]+)}$" node "${line}")
    if(CMAKE_MATCH_1 VERSION_LESS release)
      set(failing 1)
      string(APPEND report "Added in ${VERSION} to the node of ${CMAKE_MATCH_1}:${line}\n")
    endif()
  endforeach()
  if(failing)
    message(FATAL_ERROR "${LIBRARY} is not compatible with ${KEPT} (abidiff exits ${status}; "
      "an incompatible change raises the library's SONAME in the same commit, with its kept "
      "ABI written anew):\n${report}${errors}")
  elseif(status)
    message("${LIBRARY}: compatible changes against ${KEPT}; the next release keeps its ABI "
      "anew:\n${report}")
  else()
    message(STATUS "${LIBRARY}: the ABI of ${KEPT}")
  endif()
elseif(MODE STREQUAL "update")
  string(REPLACE "," ";" LIBRARIES "${LIBRARIES}")
  foreach(library IN LISTS LIBRARIES)
    # Given by its SONAME, which names its file.
    get_filename_component(soname "${library}" NAME)
    quorvane_abi_write("${library}" "${ABI_DIR}/${soname}.abi")
    message(STATUS "wrote ${ABI_DIR}/${soname}.abi")
  endforeach()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
