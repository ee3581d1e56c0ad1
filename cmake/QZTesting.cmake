# Test suites: GoogleTest built from Debian's sources for either backend. Natively every
# test case is its own CTest test; under Wine a suite is one CTest test, because each
# start of a Windows program costs a Wine start-up.
set(QZ_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")

function(qz_add_gtest_library)
  if(TARGET gtest)
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${QZ_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endfunction()

# qz_add_test_suite(NAME source... [PACKAGE package-object]): a test executable linked
# with the logic, the platform backend, the recording user interface, the test support
# and one embedded package: the small test package (tests/package/common_package) unless
# PACKAGE names another package object (cmake/QZPackage.cmake).
function(qz_add_test_suite name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE" "")
  if(NOT arg_PACKAGE)
    set(arg_PACKAGE qz_test_package)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:qz_resources>
                 $<TARGET_OBJECTS:qz_recording_ui> $<TARGET_OBJECTS:${arg_PACKAGE}>)
  target_link_libraries(${name} PRIVATE qz_test_support qz_logic qz_platform gtest)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  # Every source of a suite includes GoogleTest's header, the largest part of its text.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX ${name}.
      PROPERTIES ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/test-prefix")
  endif()
endfunction()
