# Runs the installed quorvane-walkthrough below PREFIX: it loads the library of that tree,
# relative to itself, and writes its files into the folder its command line names. The installed
# quorvane-model then loads the model file into a session of that tree and gives it back.
include(${CMAKE_CURRENT_LIST_DIR}/PackagingChecks.cmake)

file(REAL_PATH "${PREFIX}" prefix)
set(folder "${WORK_DIR}/files")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
# Run from elsewhere: nothing may depend on the current folder.
quorvane_run(COMMAND "${prefix}/${BINDIR}/quorvane-walkthrough" "${folder}"
  WORKING_DIRECTORY "${WORK_DIR}" OUTPUT out)
file(REAL_PATH "${prefix}/${LIBDIR}" libdir)
string(FIND "${out}" " ${libdir}/${QUORVANE_SONAME_Quorvane}" at)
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

quorvane_run(COMMAND "${prefix}/${BINDIR}/quorvane-model" show --json "${folder}/quorvane-model.json"
  WORKING_DIRECTORY "${WORK_DIR}" OUTPUT shown)
file(READ "${folder}/quorvane-model.json" written)
if(NOT shown STREQUAL written)
  quorvane_fail("quorvane-model of ${prefix} did not give the walkthrough's model back:\n${shown}")
endif()

# Both commands say their version, which their manual pages carry.
foreach(command quorvane-walkthrough quorvane-model)
  quorvane_run(COMMAND "${prefix}/${BINDIR}/${command}" --version OUTPUT said)
  if(NOT said STREQUAL "${command} ${VERSION}\n")
    quorvane_fail("${command} --version says '${said}'")
  endif()
endforeach()
