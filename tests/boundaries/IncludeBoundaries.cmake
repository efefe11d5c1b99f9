# The line between the platform's contract and our stand-in of it, kept: code of the library and
# of the inspector includes no header of the stand-in, and no header of the contract names it.
# Run as cmake -DSOURCE_DIR=<tree> -P IncludeBoundaries.cmake; it fails naming every offence.
cmake_minimum_required(VERSION 3.25)

set(library_folders core aci function condition admin registration inspect)
set(offences "")

foreach(folder IN LISTS library_folders)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false "${SOURCE_DIR}/${folder}/*.h"
    "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*standin/")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
      string(STRIP "${line}" line)
      list(APPEND offences "${name}: includes a header of the stand-in: ${line}")
    endforeach()
  endforeach()
endforeach()

# The contract names no implementation: no namespace, type, header or folder of the stand-in.
file(GLOB_RECURSE contract LIST_DIRECTORIES true "${SOURCE_DIR}/platform/*")
foreach(path IN LISTS contract)
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${path}")
  if(IS_DIRECTORY "${path}")
    if(name MATCHES "[Ss]tandin")
      list(APPEND offences "${name}: a folder of the stand-in inside the contract")
    endif()
    continue()
  endif()
  file(STRINGS "${path}" naming REGEX "[Ss]tandin")
  foreach(line IN LISTS naming)
    string(STRIP "${line}" line)
    list(APPEND offences "${name}: names the stand-in: ${line}")
  endforeach()
endforeach()

if(offences)
  foreach(offence IN LISTS offences)
    message(NOTICE "${offence}")
  endforeach()
  list(LENGTH offences count)
  message(FATAL_ERROR "the contract and the stand-in are not apart: ${count} offences above")
endif()
message(STATUS "the library, the inspector and the contract name nothing of the stand-in")
