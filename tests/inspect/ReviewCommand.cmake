# quorvane-model's review verbs on the walkthrough's model and files made from it: each exits as
# diff(1), a linter and a test runner do (0 nothing found, 1 found, 2 trouble), says what it
# found, and writes its documents into WORK for the schema and SARIF tests (diff.json, ...).
#   cmake -DCOMMAND=<quorvane-model> -DMODEL=<file> -DWORK=<folder> -P ReviewCommand.cmake
include("${CMAKE_CURRENT_LIST_DIR}/CommandRun.cmake")

function(expect what pattern)
  if(NOT "${output}${errors}" MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no match for ${pattern} in:\n${output}${errors}")
  endif()
endfunction()

file(READ "${MODEL}" original)
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/empty.json" "")

# diff: the same file twice is the same model; a changed one differs, in every format.
run(0 diff "${MODEL}" "${MODEL}")
if(NOT output STREQUAL "")
  message(FATAL_ERROR "diff of a file with itself printed:\n${output}")
endif()
string(REPLACE "\"access\": 1," "\"access\": 2," changed "${original}")
file(WRITE "${WORK}/changed.json" "${changed}")
run(1 diff "${MODEL}" "${WORK}/changed.json")
expect("diff" "changed auth-aci \"ACI-Engineering\" \\(auth-aci-1\\): access Read -> Write\n")
run(1 diff --json "${MODEL}" "${WORK}/changed.json")
file(WRITE "${WORK}/diff.json" "${output}")
run(1 diff --dot "${MODEL}" "${WORK}/changed.json")
expect("diff --dot" "^digraph quorvane {.*#e65100")
# Trouble: a file that does not pass check, on either side, with check's errors; wrong usage.
run(2 diff "${WORK}/empty.json" "${MODEL}")
expect("an empty old file" "empty.json: not JSON")
run(2 diff "${MODEL}" "${WORK}/missing.json")
expect("a missing new file" "missing.json: no such file")
run(2 diff "${MODEL}")
run(2 diff --json --dot "${MODEL}" "${MODEL}")
