# The package check where packages are made and where they are embedded: every refused
# fixture of package_fixtures.h is refused, with its problem, by `qzpackage --check`, by
# the build step of a built package (QZPackage.cmake run as a script) and, for one of
# them, by the configure of a project that embeds a package folder; the accepted fixture
# and a test package are embedded with their values; the package tool writes nothing for
# a description whose package is refused. Run as
#   cmake -DWRITER=<write_package_fixtures> -DQZPACKAGE=<qzpackage> -DCHECKER=<qzpackagecheck>
#         -DSOURCE_DIR=<project> -DWORK=<scratch folder> -P check_build_step.cmake
foreach(variable WRITER QZPACKAGE CHECKER SOURCE_DIR WORK)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not given")
  endif()
endforeach()
set(package_script ${SOURCE_DIR}/cmake/QZPackage.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${WRITER} ${WORK}/fixtures RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fixtures could not be written")
endif()

set(failures "")

# Fails unless `text` holds the lines of `problem_file` in their order. (The lines are
# taken apart by hand: as a CMake list, their ";" and "[" would change them.)
function(expect_problem what text problem_file)
  file(READ ${problem_file} fragments)
  set(rest "${text}")
  while(NOT fragments STREQUAL "")
    string(FIND "${fragments}" "\n" end)
    string(SUBSTRING "${fragments}" 0 ${end} fragment)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${fragments}" ${end} -1 fragments)
    string(FIND "${rest}" "${fragment}" at)
    if(at EQUAL -1)
      set(failures "${failures}\n${what}: \"${fragment}\" is missing from:\n${text}" PARENT_SCOPE)
      return()
    endif()
    string(LENGTH "${fragment}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endwhile()
endfunction()

function(derive folder result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DQZ_DERIVE_FROM=${folder} -DQZ_DERIVE_INTO=${WORK}/values.cpp
                          -DQZ_PACKAGE_CHECKER=${CHECKER} -P ${package_script}
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

file(GLOB problem_files ${WORK}/fixtures/*/problem.txt)
list(LENGTH problem_files count)
if(count LESS 20)
  message(FATAL_ERROR "only ${count} refused fixtures were written")
endif()
foreach(problem_file IN LISTS problem_files)
  get_filename_component(folder ${problem_file} DIRECTORY)
  get_filename_component(name ${folder} NAME)

  execute_process(COMMAND ${QZPACKAGE} --check ${folder} RESULT_VARIABLE result ERROR_VARIABLE output
                  OUTPUT_QUIET)
  if(result EQUAL 0)
    string(APPEND failures "\nqzpackage --check accepts ${name}")
  else()
    expect_problem("qzpackage --check, ${name}" "${output}" ${problem_file})
  endif()

  derive(${folder} result output)
  if(result EQUAL 0)
    string(APPEND failures "\nthe build step accepts ${name}")
  else()
    expect_problem("the build step, ${name}" "${output}" ${problem_file})
  endif()
  file(REMOVE ${WORK}/values.cpp)
endforeach()

# Accepted packages are embedded with their values.
foreach(accepted "fixtures/accepted;3;391" "${SOURCE_DIR}/tests/scenarios/no_total_package;1;391")
  list(GET accepted 0 folder)
  list(GET accepted 1 chunk_total)
  list(GET accepted 2 build)
  get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${WORK})
  derive(${folder} result output)
  if(NOT result EQUAL 0)
    string(APPEND failures "\nthe build step refuses ${folder}:\n${output}")
    continue()
  endif()
  file(READ ${WORK}/values.cpp values)
  if(NOT values MATCHES "kPackageChunkTotal = ${chunk_total};" OR NOT values MATCHES "kPackageBuild = ${build};")
    string(APPEND failures "\nthe values of ${folder} are not ${chunk_total} and ${build}:\n${values}")
  endif()
endforeach()

# The package tool checks what it makes before it writes anything.
execute_process(COMMAND ${QZPACKAGE} ${WORK}/fixtures/too_many/package.txt ${WORK}/too_many_package
                RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_QUIET)
# The description already counts one entry too many; the check would count the records.
if(result EQUAL 0 OR NOT output MATCHES "more than 32766 entries|payload.bin: 32767 records; a package holds at most 32766")
  string(APPEND failures "\nqzpackage makes 32767 records (${result}):\n${output}")
endif()
if(EXISTS ${WORK}/too_many_package)
  string(APPEND failures "\nqzpackage wrote a package it refuses")
endif()

# A project that embeds a package folder checks it when it is configured.
file(WRITE ${WORK}/project/CMakeLists.txt "\
cmake_minimum_required(VERSION 3.20)
project(EmbedsARefusedPackage LANGUAGES C CXX)
include(${package_script})
qz_add_package_object(refused DIR ${WORK}/fixtures/DestParent)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/project -B ${WORK}/project/build
                        -DQZ_PACKAGE_CHECKER=${CHECKER}
                RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_QUIET)
if(result EQUAL 0)
  string(APPEND failures "\nthe configure accepts DestParent")
else()
  expect_problem("the configure, DestParent" "${output}" ${WORK}/fixtures/DestParent/problem.txt)
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${count} refused packages refused by the tool and the build step")
