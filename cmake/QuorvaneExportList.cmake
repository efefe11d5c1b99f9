# A shared library's list of exported names (<library>.exports beside its sources), the one home
# of what the library exports: the linker's version script is written from it
# (cmake/QuorvaneExports.cmake), the export test checks the built library against it
# (tests/abi/ExportedNames.cmake), and the Debian symbols file lists what the built library
# exports under its version nodes (packaging/FinishPackages.cmake). A list reads:
#
#   [QUORVANE_1.0]      a version node, QUORVANE_X.Y: the names that release X.Y.0 first
#                       exported are listed below it
#   Quorvane_Key        a name as the linker sees it: a C name or a mangled C++ name
#   IID_*               the same with wildcards (* any text, ? one character)
#   c++ ZEB*            C++ names, demangled (with their parameters), matched by the pattern, and
#                       the names made for them: "vtable for ZEB...", "typeinfo for ZEB...",
#                       "typeinfo name for ZEB...", "non-virtual thunk to ZEB..."; the linker
#                       takes letters, digits, _, : and the wildcards in a pattern
#   # ...               a comment
#
# A later node names its additions exactly: an exact name wins over the patterns of the nodes
# before it.

# Reads the list into <prefix>_NODES (the nodes in order) and, for each node N,
# <prefix>_N_NAMES (linker names) and <prefix>_N_CXX (demangled patterns).
function(quorvane_read_export_list file prefix)
  file(STRINGS "${file}" lines)
  set(nodes "")
  set(node "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    elseif(line MATCHES "^\\[([A-Za-z0-9_.]+)\\]$")
      set(node "${CMAKE_MATCH_1}")
      list(APPEND nodes "${node}")
      set(names_${node} "")
      set(cxx_${node} "")
    elseif(node STREQUAL "")
      message(FATAL_ERROR "${file}: '${line}' comes before the first [node]")
    elseif(line MATCHES "^c\\+\\+ +([A-Za-z0-9_:*?]+)$")
      list(APPEND cxx_${node} "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[A-Za-z_*?][A-Za-z0-9_*?]*$")
      list(APPEND names_${node} "${line}")
    else()
      message(FATAL_ERROR "${file}: cannot read '${line}'")
    endif()
  endforeach()
  if(nodes STREQUAL "")
    message(FATAL_ERROR "${file} names no version node")
  endif()
  set(${prefix}_NODES "${nodes}" PARENT_SCOPE)
  foreach(node IN LISTS nodes)
    set(${prefix}_${node}_NAMES "${names_${node}}" PARENT_SCOPE)
    set(${prefix}_${node}_CXX "${cxx_${node}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The demangled patterns a c++ entry stands for, as the linker's glob patterns (which take no
# spaces: ? stands for each).
function(quorvane_cxx_export_patterns pattern out)
  set(${out} "${pattern}" "*?for?${pattern}" "*?to?${pattern}" PARENT_SCOPE)
endfunction()

# A glob pattern as an anchored regular expression.
function(quorvane_glob_regex glob out)
  string(REGEX REPLACE "([].^$+()[{}|\\\\])" "\\\\\\1" regex "${glob}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  set(${out} "^${regex}$" PARENT_SCOPE)
endfunction()

# The first release of a version node: QUORVANE_X.Y is X.Y.0.
function(quorvane_node_release node out)
  if(NOT node MATCHES "^QUORVANE_([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "'${node}' is not a version node QUORVANE_X.Y")
  endif()
  set(${out} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.0" PARENT_SCOPE)
endfunction()

# What a built library exports, read with readelf: <prefix>_NAMES (the names its dynamic symbol
# table defines, as the linker sees them; a version node's own name among them) and, for each,
# <prefix>_VERSION_<name> (its version, empty for none, with a leading @ for a non-default
# one). <prefix>_SONAME is its SONAME.
function(quorvane_read_exports readelf library prefix)
  execute_process(COMMAND "${readelf}" --wide --dyn-syms --dynamic "${library}"
    OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${readelf} failed on ${library}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  set(names "")
  set(soname "")
  foreach(line IN LISTS lines)
    if(line MATCHES "\\(SONAME\\) +Library soname: \\[([^]]+)\\]")
      set(soname "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z_]+ +(GLOBAL|WEAK|UNIQUE) +[A-Z]+ +([0-9]+|ABS|COM) ([^ @]+)(@@?[^ ]+)?$")
      set(name "${CMAKE_MATCH_3}")
      string(REGEX REPLACE "^@@" "" version "${CMAKE_MATCH_4}")
      list(APPEND names "${name}")
      set(${prefix}_VERSION_${name} "${version}" PARENT_SCOPE)
    endif()
  endforeach()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_SONAME "${soname}" PARENT_SCOPE)
endfunction()
