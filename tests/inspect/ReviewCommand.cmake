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

# lint: the walkthrough's expired authorization is a finding, a warning, so the status is 1
# unless warnings do not fail; a rule turned off finds nothing; the formats.
run(1 lint --at 2026-01-01 "${MODEL}")
expect("lint" "quorvane-model.json:/nodes/5/expiration: QL001 warning authorization-2 \"\": expired on 2024-01-01")
run(0 lint --at 2026-01-01 --fail-on error "${MODEL}")
run(0 lint --at 2023-01-01 --disable QL006 --disable duplicate-function "${MODEL}")
if(NOT output STREQUAL "")
  message(FATAL_ERROR "lint before the expiration, its other rules off, found:\n${output}")
endif()
run(1 lint --at 2026-01-01 --format json "${MODEL}")
file(WRITE "${WORK}/lint.json" "${output}")
run(1 lint --at 2026-01-01 --format sarif "${MODEL}")
file(WRITE "${WORK}/walkthrough.sarif" "${output}")
# A model with a finding of most rules, as a code-scanning service would read it.
run(1 lint --at 2026-01-01 --format sarif "${EVERYTHING}")
file(WRITE "${WORK}/everything.sarif" "${output}")
run(1 lint --at 2026-01-01 --format json "${EVERYTHING}")
file(WRITE "${WORK}/everything-lint.json" "${output}")
# Trouble: a file that does not pass check, an unknown rule, format or level, a bad time.
run(2 lint "${WORK}/empty.json")
expect("lint of an empty file" "empty.json: not JSON")
run(2 lint --disable QL999 "${MODEL}")
run(2 lint --format xml "${MODEL}")
run(2 lint --fail-on fatal "${MODEL}")
run(2 lint --at yesterday "${MODEL}")
run(0 --help)
expect("the help" "docs/LINT.md")

# test: the walkthrough's cases pass; a case that fails, and one that names nothing, fail with
# what was expected and what the model gives; a cases file that is not right is trouble.
run(0 test "${MODEL}" "${CASES}")
expect("test" "\n8 passed, 0 failed\n$")
file(WRITE "${WORK}/failing-cases.json" [[{"format": "quorvane-model-cases", "version": 1, "cases": [
  {"name": "ACI-Engineering writes", "values": {"entity": {"kind": "auth-aci", "id": "ACI-Engineering"},
    "expect": {"access": "Write"}}},
  {"name": "a group that is not there", "holds": {"group": {"kind": "function-aci-group", "id": "Sales"},
    "expect": []}},
  {"name": "P-100 is still a member", "members": {"of": {"kind": "auth-aci", "id": "ACI-Engineering"},
    "expect": [{"kind": "organization", "id": "ACME"}, {"kind": "project", "id": "P-100"}]}}]}]])
run(1 test "${MODEL}" "${WORK}/failing-cases.json")
expect("a failing case" "FAIL ACI-Engineering writes: auth-aci \"ACI-Engineering\": access: expected Write, the model gives Read\n")
expect("a case that names nothing" "FAIL a group that is not there: names nothing in the model: function-aci-group \"Sales\"\n")
expect("the counts" "\nok   P-100 is still a member\n1 passed, 2 failed\n$")
file(WRITE "${WORK}/bad-cases.json" [[{"format": "quorvane-model-cases", "version": 1, "cases": [{"name": "x"}]}]])
run(2 test "${MODEL}" "${WORK}/bad-cases.json")
expect("a case without assertion" "bad-cases.json: /cases/0: no assertion")
run(2 test "${MODEL}" "${WORK}/empty.json")
expect("an empty cases file" "empty.json: not JSON")
run(2 test "${WORK}/empty.json" "${CASES}")
run(2 test "${MODEL}")
