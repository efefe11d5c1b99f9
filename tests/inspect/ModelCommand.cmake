# quorvane-model on a model file: `show --json` gives the file back byte for byte (on standard
# output or, with -o, in a file written whole), `show` and `show --dot` print the tree and the
# graph, `check` passes; `check` of the file with a code outside its table exits 1 naming the
# place, of a file that would forge a line prints none, and prints at most --max-errors errors;
# a file that cannot be read is told apart from one whose content is wrong, by its message and
# its exit status.
#   cmake -DCOMMAND=<quorvane-model> -DMODEL=<file> -DWORK=<folder> -P ModelCommand.cmake
include("${CMAKE_CURRENT_LIST_DIR}/CommandRun.cmake")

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

# Each error line begins with the file's name, and what the file gives is escaped.
function(expect_lines_of file count)
  string(ASCII 27 escape)
  string(FIND "${errors}" "${escape}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "a terminal escape reached the errors:\n${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${errors}")
  list(LENGTH lines found)
  if(NOT found EQUAL count)
    message(FATAL_ERROR "${found} lines, not ${count}:\n${errors}")
  endif()
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${file}: " at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "a line that does not begin with ${file}:\n${line}")
    endif()
  endforeach()
  set(lines "${lines}" PARENT_SCOPE)
endfunction()

set(forged "${WORK}/forged.json")
file(WRITE "${forged}" "{\"format\": \"quorvane-model\", \"version\": 1, \"entities\": [], "
  "\"nodes\": [], \"\\u001b[31mRED\\u001b[0m\\nfake.json: a model file that loads\": 1}")
run(1 check "${forged}")
expect_lines_of("${forged}" 1)
if(NOT errors MATCHES [[/\\u001b\[31mRED\\u001b\[0m\\nfake\.json: a model file that loads: unknown key]])
  message(FATAL_ERROR "the key is not shown escaped:\n${errors}")
endif()

set(many "{\"format\": \"quorvane-model\", \"version\": 1, \"entities\": [], \"nodes\": []")
foreach(n RANGE 1 150)
  string(APPEND many ", \"k${n}\": 0")
endforeach()
file(WRITE "${WORK}/many.json" "${many}}")
run(1 check "${WORK}/many.json")
expect_lines_of("${WORK}/many.json" 101)
list(GET lines 100 last)
if(NOT last STREQUAL "${WORK}/many.json: and 50 more errors")
  message(FATAL_ERROR "no count of the errors not shown:\n${last}")
endif()
run(1 check --max-errors 3 "${WORK}/many.json")
expect_lines_of("${WORK}/many.json" 4)
run(2 check --max-errors three "${WORK}/many.json")

# A node of kind object is not made: the command's session has no type for it.
file(WRITE "${WORK}/object.json" "{\"format\": \"quorvane-model\", \"version\": 1, "
  "\"entities\": [\"object-1\"], \"nodes\": [{\"key\": \"object-1\", \"kind\": \"object\", "
  "\"id\": \"X\", \"description\": \"\"}]}")
run(1 check "${WORK}/object.json")
if(NOT errors STREQUAL "${WORK}/object.json: /nodes/0: the resolver knows no object \"X\"\n")
  message(FATAL_ERROR "an object node is not refused with the reason:\n${errors}")
endif()

# What cannot be read is not a model file with errors: exit status 2, and its own message.
run(2 check "${WORK}")
if(NOT errors MATCHES "is a folder")
  message(FATAL_ERROR "a folder is not told apart:\n${errors}")
endif()
run(2 show "${WORK}/missing.json")
if(NOT errors MATCHES "missing.json: no such file")
  message(FATAL_ERROR "a missing file is not told apart:\n${errors}")
endif()
# A file that opens and fails to read (on Linux), and one without read permission (unless the
# test runs as a user who may read every file).
set(unreadable "${WORK}/unreadable.json")
file(WRITE "${unreadable}" "${original}")
file(CHMOD "${unreadable}" PERMISSIONS OWNER_WRITE)
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${unreadable}"
  RESULT_VARIABLE readable OUTPUT_QUIET ERROR_QUIET)
foreach(file IN ITEMS /proc/self/mem "${unreadable}")
  if(NOT EXISTS "${file}" OR (file STREQUAL unreadable AND readable EQUAL 0))
    continue()
  endif()
  run(2 check "${file}")
  if(NOT errors MATCHES "^${file}: cannot read it: ")
    message(FATAL_ERROR "an unreadable file is not told apart:\n${errors}")
  endif()
endforeach()
file(REMOVE "${unreadable}")

# show -o writes the output whole, over what was there, and leaves nothing else beside it.
file(REMOVE_RECURSE "${WORK}/written")
file(WRITE "${WORK}/written/model.json" "an older file, longer than nothing${original}")
run(0 show --json -o "${WORK}/written/model.json" "${MODEL}")
file(READ "${WORK}/written/model.json" written)
file(GLOB left "${WORK}/written/*")
if(NOT written STREQUAL original OR NOT left STREQUAL "${WORK}/written/model.json")
  message(FATAL_ERROR "show -o wrote otherwise: ${left}")
endif()
run(2 show -o "${WORK}/no-such-folder/model.txt" "${MODEL}")
