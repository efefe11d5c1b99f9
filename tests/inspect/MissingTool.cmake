# What a test does when a tool it needs is missing: under CI=true it fails, so that a machine
# without the tool cannot pass for one that ran the test; elsewhere it skips, saying why (its
# test reads "skipped:").
function(missing_tool why)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${why}")
  endif()
  message("skipped: ${why}")
endfunction()
