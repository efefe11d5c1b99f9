# The inspector reads a model only through the published interfaces, as any caller would: of the
# project's headers its sources include the platform's (platform/), its own (inspect/) and the
# names of the library's codes (core/QuorvaneCodes.h), nothing else.
#   cmake -DSOURCE_DIR=<the project's source folder> -P IncludeRule.cmake
file(GLOB sources "${SOURCE_DIR}/inspect/*.h" "${SOURCE_DIR}/inspect/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no sources below ${SOURCE_DIR}/inspect")
endif()
set(include_line "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
set(wrong "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "${include_line}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_line}" found "${line}")
    set(header "${CMAKE_MATCH_1}")
    if(NOT header MATCHES "^(platform|inspect)/" AND NOT header STREQUAL "core/QuorvaneCodes.h")
      string(APPEND wrong "\n  ${source}: ${header}")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "the inspector includes what is not the platform's interfaces:${wrong}")
endif()
