# Debian's hardening flags, as `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives them,
# for the optimised builds (the packages are built RelWithDebInfo); the packaging test compares
# them with dpkg-buildflags. Position-independent code is on for every target already.
set(QUORVANE_HARDENING_CONFIGS Release RelWithDebInfo MinSizeRel)
set(QUORVANE_HARDENING_COMPILE_OPTIONS
  -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2)
set(QUORVANE_HARDENING_LINK_OPTIONS -Wl,-z,relro -Wl,-z,now)

# Warning, hardening and sanitizer flags shared by every target of the project.
function(quorvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(NOT QUORVANE_SANITIZE AND NOT QUORVANE_SANITIZE_THREAD)
    string(JOIN "," configs ${QUORVANE_HARDENING_CONFIGS})
    target_compile_options(${target} PRIVATE
      "$<$<CONFIG:${configs}>:${QUORVANE_HARDENING_COMPILE_OPTIONS}>")
    target_link_options(${target} PRIVATE
      "$<$<CONFIG:${configs}>:${QUORVANE_HARDENING_LINK_OPTIONS}>")
  endif()
  if(QUORVANE_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QUORVANE_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(QUORVANE_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# A test executable: GoogleTest and GoogleMock, the project's main (which fails every test that
# leaves more live objects than it found) and one ctest entry.
function(quorvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quorvane_target_defaults(${name})
  target_link_libraries(${name} PRIVATE Quorvane::TestSupport ${ARG_LIBRARIES}
    GTest::gmock GTest::gtest)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# A test of the library as the platform loads it: libQuorvane.so is opened with dlopen before the
# first test (tests/support/LoadedLibrary.cpp), and the test reaches it only through the
# component runtime and the published interfaces.
function(quorvane_add_library_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  quorvane_add_test(${name}
    SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/LoadedLibrary.cpp
    LIBRARIES Quorvane::Platform ${CMAKE_DL_LIBS} ${ARG_LIBRARIES})
  target_compile_definitions(${name} PRIVATE "QUORVANE_LIBRARY_PATH=\"$<TARGET_FILE:Quorvane>\"")
  add_dependencies(${name} Quorvane)
endfunction()
