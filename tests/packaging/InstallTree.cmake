# Installs the build tree into PREFIX and checks what is there.
include(${CMAKE_CURRENT_LIST_DIR}/PackagingChecks.cmake)

file(REMOVE_RECURSE "${PREFIX}")
quorvane_run(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
quorvane_check_tree("${PREFIX}")
