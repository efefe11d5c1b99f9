# Runs the installed quorvane-walkthrough below PREFIX: it loads the library of that tree,
# relative to itself, and writes its files into the folder its command line names.
include(${CMAKE_CURRENT_LIST_DIR}/PackagingChecks.cmake)

if(NOT WALKTHROUGH)
  message(STATUS "the walkthrough is not part of this tree")
  return()
endif()
file(REAL_PATH "${PREFIX}" prefix)
set(folder "${WORK_DIR}/files")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
# Run from elsewhere: nothing may depend on the current folder.
quorvane_run(COMMAND "${prefix}/${BINDIR}/quorvane-walkthrough" "${folder}"
  WORKING_DIRECTORY "${WORK_DIR}" OUTPUT out)
file(REAL_PATH "${prefix}/${LIBDIR}" libdir)
string(FIND "${out}" " ${libdir}/libQuorvane.so.${SOVERSION}" at)
if(at EQUAL -1)
  quorvane_fail("the walkthrough did not load the library of ${prefix}:\n${out}")
endif()
foreach(file quorvane-model.json quorvane-model.dot)
  if(NOT EXISTS "${folder}/${file}")
    quorvane_fail("the walkthrough wrote no ${folder}/${file}:\n${out}")
  endif()
endforeach()
file(GLOB elsewhere "${WORK_DIR}/quorvane-model.*")
if(elsewhere)
  quorvane_fail("the walkthrough wrote into its current folder: ${elsewhere}")
endif()
