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

# qz_add_test_suite(NAME source... [PACKAGE package-object] [OWN_PREFIXES]): a test
# executable linked with the logic, the platform backend, the recording user interface, the
# test support and one embedded package: the small test package (tests/package/
# common_package) unless PACKAGE names another package object (cmake/QZPackage.cmake).
# Natively the cases of every suite share one prefix (its temporary folder, registry,
# mutexes and windows), so they run one at a time; a suite whose every case makes the
# prefixes it runs in (OWN_PREFIXES) runs one case at a time too, beside the shared ones
# (`ctest -j2`).
function(qz_add_test_suite name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_PREFIXES" "PACKAGE" "")
  if(NOT arg_PACKAGE)
    set(arg_PACKAGE qz_test_package)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:qz_resources>
                 $<TARGET_OBJECTS:qz_recording_ui> $<TARGET_OBJECTS:${arg_PACKAGE}>)
  target_link_libraries(${name} PRIVATE qz_test_support qz_logic qz_platform gtest)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  # Every source of a suite includes GoogleTest's header, the largest part of its text,
  # precompiled once for all suites.
  target_precompile_headers(${name} REUSE_FROM qz_test_support)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    include(GoogleTest)
    if(arg_OWN_PREFIXES)
      set(prefix ${CMAKE_BINARY_DIR}/${name}-prefix)
      set(lock ${name})
    else()
      set(prefix ${CMAKE_BINARY_DIR}/test-prefix)
      set(lock qz_test_prefix)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX ${name}.
      PROPERTIES ENVIRONMENT "WINEPREFIX=${prefix}" RESOURCE_LOCK ${lock})
  endif()
endfunction()
