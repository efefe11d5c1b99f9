# What a project that takes Quorvane in sees of it: targets named for Quorvane only (the
# Quorvane::* aliases and the libraries and commands themselves), options QUORVANE_* only, no
# tests and no test framework.

# Fails the configure unless Quorvane, below source, defines only targets and options of its own;
# cache_before is the cache's variables before it was taken in.
function(quorvane_consumer_check_subproject source cache_before)
  set(folders "${source}")
  set(strangers "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      if(NOT target MATCHES "^(quorvane[-_]|Quorvane)")
        list(APPEND strangers "${target}")
      endif()
    endforeach()
    get_property(tests DIRECTORY "${folder}" PROPERTY TESTS)
    if(tests)
      message(SEND_ERROR "Quorvane's ${folder} adds tests to this project: ${tests}")
    endif()
  endwhile()
  if(strangers)
    message(SEND_ERROR "Quorvane defines targets not named for it: ${strangers}")
  endif()

  get_cmake_property(cache_after CACHE_VARIABLES)
  list(REMOVE_ITEM cache_after ${cache_before})
  # FetchContent's own.
  list(FILTER cache_after EXCLUDE REGEX "^FETCHCONTENT_")
  foreach(variable IN LISTS cache_after)
    get_property(type CACHE "${variable}" PROPERTY TYPE)
    if(type STREQUAL "BOOL" AND NOT variable MATCHES "^QUORVANE_")
      message(SEND_ERROR "Quorvane defines the option ${variable}")
    endif()
  endforeach()
  foreach(option QUORVANE_BUILD_TESTS QUORVANE_BUILD_BENCHMARKS QUORVANE_BUILD_FUZZER
      QUORVANE_INSTALL)
    if(${option})
      message(SEND_ERROR "${option} is ${${option}} in a project that takes Quorvane in")
    endif()
  endforeach()
endfunction()
