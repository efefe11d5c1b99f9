# Run by cpack (CPACK_POST_BUILD_SCRIPTS) on the packages it made, before it copies them out: what
# CPack 3.25 cannot be told to do, done as Debian's own tools do it. Each package is unpacked
# (dpkg-deb -R), changed, and packed again (dpkg-deb -b):
#   - every binary loses its .comment and .note sections, as dh_strip removes them;
#   - a library package loses the postinst and postrm that cpack writes to run ldconfig (its
#     ldconfig trigger, packaging/triggers, does that once for all packages), and gets its
#     symbols file: the names its library exports, each with the version node the library's
#     list (<library>.exports) puts it in and that node's first release. The version script made
#     from the list decides those names: the file is derived, never kept;
#   - a debug package gets the copyright and changelog of the package it belongs to, as
#     dh_strip makes them: its documents folder is a link to that package's; its debug files
#     are not executable;
#   - every package's md5sums is made again (cpack writes a debug package's with the staging
#     folder's absolute paths).
include(${CPACK_QUORVANE_SOURCE_DIR}/cmake/QuorvaneExportList.cmake)
include(${CPACK_QUORVANE_SOURCE_DIR}/cmake/QuorvaneRun.cmake)

function(quorvane_is_elf file out)
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The symbols file of a library, as dpkg-gensymbols writes one for a first release.
function(quorvane_symbols_file root file package out)
  quorvane_read_exports("${CPACK_QUORVANE_READELF}" "${root}/${file}" exported)
  set(symbols "${exported_SONAME} ${package} #MINVER#\n")
  string(APPEND symbols "* Build-Depends-Package: ${CPACK_QUORVANE_DEVELOPMENT_PACKAGE}\n")
  set(lines "")
  foreach(name IN LISTS exported_NAMES)
    set(node "${exported_VERSION_${name}}")
    if(node STREQUAL "")
      set(node "${name}")  # the version node's own name
    endif()
    quorvane_node_release("${node}" release)
    list(APPEND lines " ${name}@${node} ${release}")
  endforeach()
  list(SORT lines)
  string(JOIN "\n" lines ${lines})
  string(APPEND symbols "${lines}\n")
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(root "${deb}.contents")
  file(REMOVE_RECURSE "${root}")
  quorvane_run(COMMAND dpkg-deb --raw-extract "${deb}" "${root}")
  file(STRINGS "${root}/DEBIAN/control" package REGEX "^Package: ")
  string(REGEX REPLACE "^Package: " "" package "${package}")
  # Its files, its control folder left out; links among them, which have no sum of their own.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)

  if(package MATCHES "^(.+)-dbgsym$")
    # Its documents are those of the package whose symbols it holds, on which it depends: a
    # debug package holds nothing but debug files, which are data, not programs.
    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK "${CMAKE_MATCH_1}" "${root}/usr/share/doc/${package}" SYMBOLIC)
    list(TRANSFORM files PREPEND "${root}/" OUTPUT_VARIABLE debug_files)
    file(CHMOD ${debug_files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  else()
    set(symbols "")
    foreach(file IN LISTS files)
      if(IS_SYMLINK "${root}/${file}")
        continue()
      endif()
      quorvane_is_elf("${root}/${file}" elf)
      if(NOT elf)
        continue()
      endif()
      quorvane_run(COMMAND "${CPACK_QUORVANE_OBJCOPY}" --remove-section=.comment
        --remove-section=.note "${root}/${file}")
      if(file MATCHES "\\.so\\.[0-9.]+$")
        quorvane_symbols_file("${root}" "${file}" ${package} library_symbols)
        string(APPEND symbols "${library_symbols}")
      endif()
    endforeach()
    if(NOT symbols STREQUAL "")
      file(WRITE "${root}/DEBIAN/symbols" "${symbols}")
      foreach(script postinst postrm)
        file(READ "${root}/DEBIAN/${script}" text)
        string(REGEX REPLACE "\n\tldconfig\n" "" rest "${text}")
        if(NOT text MATCHES "\n\tldconfig\n" OR rest MATCHES "\n\t")
          message(FATAL_ERROR "${package}'s ${script} is not the ldconfig call cpack writes:\n${text}")
        endif()
        file(REMOVE "${root}/DEBIAN/${script}")
      endforeach()
    endif()
  endif()

  set(md5sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${root}/${file}")
      file(MD5 "${root}/${file}" sum)
      string(APPEND md5sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
  quorvane_run(COMMAND dpkg-deb --root-owner-group --build "${root}" "${deb}")
  file(REMOVE_RECURSE "${root}")
endforeach()
