# The test-time tools of tests/package.json, pinned with their integrity hashes in
# tests/package-lock.json, installed by `npm ci` into a folder of the build tree: once, and again
# only when the lock changes. Without npm the tools are missing: under CI=true that fails the
# run, elsewhere the tests that need them skip, saying so.
#   cmake -DNPM=<npm or NOTFOUND> -DSOURCE=<tests/> -DINTO=<folder> -P TestTools.cmake
include("${CMAKE_CURRENT_LIST_DIR}/MissingTool.cmake")

set(stamp "${INTO}/installed-lock.json")
if(EXISTS "${stamp}" AND EXISTS "${INTO}/node_modules/.bin/sarif-multitool")
  file(SHA256 "${SOURCE}/package-lock.json" wanted)
  file(SHA256 "${stamp}" installed)
  if(wanted STREQUAL installed)
    message(STATUS "the test tools of ${INTO} are those of the lock")
    return()
  endif()
endif()
if(NOT NPM)
  missing_tool("npm is missing (Debian: npm), so the test tools are not installed")
  return()
endif()
file(MAKE_DIRECTORY "${INTO}")
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" DESTINATION "${INTO}")
execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
  WORKING_DIRECTORY "${INTO}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci of ${SOURCE}/package-lock.json failed: ${result}")
endif()
file(COPY_FILE "${SOURCE}/package-lock.json" "${stamp}")
