# quorvane-model on a model file: `show --json` gives the file back byte for byte, `show` and
# `show --dot` print the tree and the graph, `check` passes; and `check` of the file with a code
# outside its table exits 1 naming the place.
#   cmake -DCOMMAND=<quorvane-model> -DMODEL=<file> -DWORK=<folder> -P ModelCommand.cmake
function(run expected_result)
  execute_process(COMMAND "${COMMAND}" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL expected_result)
    message(FATAL_ERROR "quorvane-model ${ARGN} exited ${result}, not ${expected_result}:\n"
      "${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

file(READ "${MODEL}" original)
run(0 show --json "${MODEL}")
if(NOT output STREQUAL original)
  file(WRITE "${WORK}/shown.json" "${output}")
  message(FATAL_ERROR "show --json differs from ${MODEL}: see ${WORK}/shown.json")
endif()
run(0 show "${MODEL}")
if(NOT output MATCHES "^auth-aci-1 \"")
  message(FATAL_ERROR "show printed no tree:\n${output}")
endif()
run(0 show --dot "${MODEL}")
if(NOT output MATCHES "^digraph quorvane {")
  message(FATAL_ERROR "show --dot printed no graph:\n${output}")
endif()
run(0 check "${MODEL}")

string(REGEX REPLACE "\"access\": [0-9]+" "\"access\": 9" broken "${original}")
file(WRITE "${WORK}/broken.json" "${broken}")
run(1 check "${WORK}/broken.json")
if(NOT errors MATCHES "broken.json: /nodes/0/access: expected an access code")
  message(FATAL_ERROR "check gave no error for the access code:\n${errors}")
endif()
run(1 show "${WORK}/broken.json")
run(2 check)
