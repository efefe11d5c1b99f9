# For the project's cmake -P scripts (tests, abi/, packaging/): runs a command and fails with its
# output unless it exits with 0.
#   quorvane_run(COMMAND <command>... [OUTPUT <variable>] [WORKING_DIRECTORY <folder>])
# OUTPUT receives the command's standard output.

function(quorvane_fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

function(quorvane_run)
  cmake_parse_arguments(ARG "" "OUTPUT;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  set(folder "")
  if(ARG_WORKING_DIRECTORY)
    set(folder WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}")
  endif()
  execute_process(COMMAND ${ARG_COMMAND} ${folder}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(JOIN " " command ${ARG_COMMAND})
    quorvane_fail("${command}\nexited with ${result}\n${out}\n${err}")
  endif()
  if(ARG_OUTPUT)
    set(${ARG_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()
