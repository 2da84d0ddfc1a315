# Every warning stays on in every build; they become errors only where we control
# the compiler (the dev and asan presets, and so CI), never in a user's or a
# packager's build with another compiler or optimisation level. Third-party
# headers come in as system includes through their imported targets, so they
# stay quiet.
function(tallyglass_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wnull-dereference)
  if(TALLYGLASS_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Sources of a layer are every .cpp below its folder, so adding a file needs no
# edit of the build files. Headers are listed too so that AUTOMOC always sees a
# header that gains Q_OBJECT, even in an existing build folder.
function(tallyglass_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.hpp")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per layer; tests are discovered when ctest runs and
# named "<layer>.<Suite>.<Test>" so a run can pick layers by prefix.
function(tallyglass_test_suite name prefix dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.hpp")
  add_executable(${name} ${found})
  tallyglass_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TALLYGLASS_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TALLYGLASS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  tallyglass_autogen_follows_sources(${name})
  gtest_discover_tests(${name} TEST_PREFIX "${prefix}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=Pacific/Kiritimati;LC_ALL=en_US.UTF-8")
endfunction()

# With Ninja, a target's moc step only reruns for the files it already knew, so
# a Q_OBJECT header that arrives with a pull is never moc'ed in an existing build
# folder and the link fails. A list of the target's sources, rewritten only when
# it changes, makes the moc step rerun whenever files come or go.
function(tallyglass_autogen_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  list(JOIN sources "\n" listing)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  file(CONFIGURE OUTPUT ${stamp} CONTENT "${listing}\n")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${stamp})
endfunction()
