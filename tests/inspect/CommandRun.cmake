# Runs quorvane-model (COMMAND) with the arguments and fails unless it exits as expected; its
# standard output and error are left in `output` and `errors`.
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

