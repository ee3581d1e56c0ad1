# The update package inside an executable.
#
# A package folder holds QZUpdate.ini (resource 1000), manifest.ini (1001) and payload.bin
# (1002). Each executable of the build links exactly one package object, an object
# library that embeds the three files as resources of type "DATA" and defines the two
# values that the package fixes for the program (src/package/package_constants.h): the
# chunk total shown while the payload is split (the number of payload records plus one)
# and the build number ([Build] "version" of QZUpdate.ini, 0 to 32767).
#
#   qz_add_package_object(<name> DIR <folder>)
#       a package folder that exists when the build is configured; its values are
#       derived (and a bad package refused) at configure time.
#   qz_add_built_package_object(<name> DESCRIPTION <file> [DEFINES NAME=VALUE...]
#                               [DEPENDS <file or target>...])
#       a package that the build makes with the package tool (tools/package) from a
#       description; its values are derived by the same build step. Every file in the
#       description's folder is a dependency; DEPENDS names files from elsewhere.
#   qz_add_tree_package_object(<name> OLD <tree> NEW <tree> BUILD <number>
#                              [COMMAND <line>] [DEPENDS <file or target>...])
#       a package that the build makes with the package tool from two installation trees
#       (tools/package/tree_command.h); DEPENDS names what makes or changes the trees.
#   qz_add_updater_package_object(<name> [DEFINES ...] [DEPENDS ...])
#       the updater's package: the folder given with -DQZ_PACKAGE_DIR, else the demo
#       package (demo/package.txt) made at build time.
#
# The Windows build compiles a resource script with windres; the native build embeds the
# files with .incbin in an assembler file (a 16 MB payload must not become a C++ array)
# and lists them in a table for the posix backend (src/platform/posix/data_resources.cpp).
# The package script holds the DATA resources only: the string table, the dialog
# template and the icon are the updater's other resource scripts (cmake/QZResources.cmake).
#
# Run as a script (cmake -DQZ_DERIVE_FROM=<folder> -DQZ_DERIVE_INTO=<file.cpp> -P
# QZPackage.cmake), it writes the values' source file for a package folder: the build
# step of a built package.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.20)
endif()

# Checks a package folder and gives back its two values; stops with an error for a
# package that the program cannot carry.
function(qz_derive_package_values folder chunk_total_var build_var)
  foreach(file QZUpdate.ini manifest.ini payload.bin)
    if(NOT EXISTS ${folder}/${file})
      message(FATAL_ERROR "The package folder ${folder} has no ${file}.")
    endif()
  endforeach()

  # [Build] "version", read as the profile functions read it: names without regard to
  # case, blanks around names and values dropped, the first matching section and key.
  file(READ ${folder}/QZUpdate.ini text)
  string(REPLACE ";" "," text "${text}")  # a ";" would split CMake's list of lines
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(section "")
  set(build "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^\\[(.*)\\]$")
      string(STRIP "${CMAKE_MATCH_1}" section)
      string(TOLOWER "${section}" section)
    elseif(section STREQUAL "build" AND line MATCHES "^([^=]*)=(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" key)
      string(STRIP "${CMAKE_MATCH_2}" value)
      string(TOLOWER "${key}" key)
      if(key STREQUAL "version")
        set(build "${value}")
        break()
      endif()
    endif()
  endforeach()
  if(build STREQUAL "")
    message(FATAL_ERROR "${folder}/QZUpdate.ini has no [Build] version.")
  endif()
  if(NOT build MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${folder}/QZUpdate.ini: [Build] version \"${build}\" is not a decimal number.")
  endif()
  string(REGEX REPLACE "^0+([0-9])" "\\1" build "${build}")
  string(LENGTH "${build}" digits)
  if(digits GREATER 5 OR build GREATER 32767)
    message(FATAL_ERROR "${folder}/QZUpdate.ini: [Build] version ${build} is not a build number (0 to 32767).")
  endif()

  # The payload's records: a 4-byte little-endian length and that many bytes each,
  # filling the file exactly.
  set(payload ${folder}/payload.bin)
  file(SIZE ${payload} size)
  set(position 0)
  set(records 0)
  while(position LESS size)
    math(EXPR remaining "${size} - ${position}")
    if(remaining LESS 4)
      message(FATAL_ERROR "${payload}: the length field at byte ${position} is cut short.")
    endif()
    file(READ ${payload} hex OFFSET ${position} LIMIT 4 HEX)
    string(REGEX REPLACE "^(..)(..)(..)(..)$" "0x\\4\\3\\2\\1" length "${hex}")
    math(EXPR position "${position} + 4 + ${length}")
    if(position GREATER size)
      message(FATAL_ERROR "${payload}: record ${records} runs past the end.")
    endif()
    math(EXPR records "${records} + 1")
  endwhile()
  # The dialog's counts are 16-bit signed numbers.
  if(records GREATER 32766)
    message(FATAL_ERROR "${payload}: ${records} records; a package holds at most 32766.")
  endif()

  math(EXPR chunk_total "${records} + 1")
  set(${chunk_total_var} ${chunk_total} PARENT_SCOPE)
  set(${build_var} ${build} PARENT_SCOPE)
endfunction()

# Writes a generated file unless it already holds that content (which would rebuild
# everything that depends on it).
function(_qz_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} present)
    if(present STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

# Writes the source file that defines the package's values.
function(qz_write_package_values folder output)
  qz_derive_package_values(${folder} chunk_total build)
  _qz_write_if_changed(${output} "\
// The values of the package in ${folder}; generated by cmake/QZPackage.cmake, do not edit.
#include \"package/package_constants.h\"

namespace qz {

const std::int16_t kPackageChunkTotal = ${chunk_total};
const std::int16_t kPackageBuild = ${build};

}  // namespace qz
")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT QZ_DERIVE_FROM OR NOT QZ_DERIVE_INTO)
    message(FATAL_ERROR "usage: cmake -DQZ_DERIVE_FROM=<folder> -DQZ_DERIVE_INTO=<file.cpp> -P QZPackage.cmake")
  endif()
  qz_write_package_values(${QZ_DERIVE_FROM} ${QZ_DERIVE_INTO})
  # Touched even when unchanged, so that the build step counts as done.
  file(TOUCH ${QZ_DERIVE_INTO})
  return()
endif()

include_guard(GLOBAL)
set(QZ_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
if(NOT WIN32)
  # For the .incbin file. The language must be enabled in the top directory, which is
  # why this file is included there.
  enable_language(ASM)
endif()

set(QZ_PACKAGE_DIR "" CACHE PATH
    "Package folder (QZUpdate.ini, manifest.ini, payload.bin) to embed in the updater; empty: the demo package")

# The object library that embeds the package folder, with `values_source` defining its
# values. The files may be made by the build (custom command outputs in this directory).
function(_qz_add_package_library name folder values_source)
  set(resources
      1000 ${folder}/QZUpdate.ini
      1001 ${folder}/manifest.ini
      1002 ${folder}/payload.bin)
  set(files ${folder}/QZUpdate.ini ${folder}/manifest.ini ${folder}/payload.bin)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name})
  if(WIN32)
    set(script "// The DATA resources of ${folder}; generated by cmake/QZPackage.cmake, do not edit.\n")
    while(resources)
      list(POP_FRONT resources id file)
      string(APPEND script "${id} DATA \"${file}\"\n")
    endwhile()
    set(embedding ${generated}/package.rc)
    _qz_write_if_changed(${embedding} "${script}")
    set(sources ${embedding})
  else()
    set(assembly "/* The DATA resources of ${folder}; generated by cmake/QZPackage.cmake, do not edit. */\n  .section .rodata\n")
    set(table "// The DATA resources embedded by package.s; generated by cmake/QZPackage.cmake, do not edit.\n#include \"platform/posix/data_resource_table.h\"\n\n#include <iterator>\n\nextern \"C\" {\n")
    set(entries "")
    while(resources)
      list(POP_FRONT resources id file)
      string(APPEND assembly "  .globl qz_data_resource_${id}_begin\n  .globl qz_data_resource_${id}_end\nqz_data_resource_${id}_begin:\n  .incbin \"${file}\"\nqz_data_resource_${id}_end:\n")
      string(APPEND table "extern const std::uint8_t qz_data_resource_${id}_begin[];\nextern const std::uint8_t qz_data_resource_${id}_end[];\n")
      string(APPEND entries "    {${id}, qz_data_resource_${id}_begin, qz_data_resource_${id}_end},\n")
    endwhile()
    string(APPEND assembly "  .section .note.GNU-stack,\"\",%progbits\n")
    string(APPEND table "}\n\nnamespace qz::platform::posix {\n\nconst DataResourceEntry kDataResources[] = {\n${entries}};\nconst std::size_t kDataResourceCount = std::size(kDataResources);\n\n}  // namespace qz::platform::posix\n")
    set(embedding ${generated}/package.s)
    _qz_write_if_changed(${embedding} "${assembly}")
    _qz_write_if_changed(${generated}/resource_table.cpp "${table}")
    set(sources ${embedding} ${generated}/resource_table.cpp)
  endif()
  # The assembler and windres read the files themselves; their changes must rebuild.
  set_source_files_properties(${embedding} PROPERTIES OBJECT_DEPENDS "${files}")
  add_library(${name} OBJECT ${sources} ${values_source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

function(qz_add_package_object name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIR" "")
  get_filename_component(folder ${arg_DIR} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/QZUpdate.ini ${folder}/payload.bin)
  set(values_source ${CMAKE_CURRENT_BINARY_DIR}/${name}/package_values.cpp)
  qz_write_package_values(${folder} ${values_source})
  _qz_add_package_library(${name} ${folder} ${values_source})
endfunction()

function(qz_add_built_package_object name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "DEFINES;DEPENDS")
  get_filename_component(description ${arg_DESCRIPTION} ABSOLUTE)
  get_filename_component(description_folder ${description} DIRECTORY)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${description_folder}/*)
  set(definitions "")
  foreach(definition IN LISTS arg_DEFINES)
    list(APPEND definitions --define ${definition})
  endforeach()

  # Apart from what qz_add_package_object writes for the same name, so that a switch
  # between the two never leaves the other's values in place.
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name}/built/package)
  set(values_source ${CMAKE_CURRENT_BINARY_DIR}/${name}/built/package_values.cpp)
  # In the Windows build the tool is a Windows program: CMake runs it through the
  # cross-compiling emulator, Wine (tools/wine-run).
  add_custom_command(
    OUTPUT ${folder}/QZUpdate.ini ${folder}/manifest.ini ${folder}/payload.bin ${values_source}
    COMMAND qzpackage ${definitions} ${description} ${folder}
    COMMAND ${CMAKE_COMMAND} -DQZ_DERIVE_FROM=${folder} -DQZ_DERIVE_INTO=${values_source}
            -P ${QZ_PACKAGE_SCRIPT}
    DEPENDS qzpackage ${inputs} ${arg_DEPENDS} ${QZ_PACKAGE_SCRIPT}
    COMMENT "Making the package ${name} from ${arg_DESCRIPTION}"
    VERBATIM)
  _qz_add_package_library(${name} ${folder} ${values_source})
  # The package files as sources (not compiled) tie the object to the step that makes them.
  target_sources(${name} PRIVATE ${folder}/QZUpdate.ini ${folder}/manifest.ini ${folder}/payload.bin)
endfunction()

function(qz_add_tree_package_object name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OLD;NEW;BUILD;COMMAND" "DEPENDS")
  set(command_option "")
  if(DEFINED arg_COMMAND)
    set(command_option --command ${arg_COMMAND})
  endif()
  # The tool writes the description it made the package from beside the package.
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name}/trees/package)
  set(values_source ${CMAKE_CURRENT_BINARY_DIR}/${name}/trees/package_values.cpp)
  add_custom_command(
    OUTPUT ${folder}/QZUpdate.ini ${folder}/manifest.ini ${folder}/payload.bin ${values_source}
    COMMAND qzpackage --old ${arg_OLD} --new ${arg_NEW} --build ${arg_BUILD} ${command_option} ${folder}
    COMMAND ${CMAKE_COMMAND} -DQZ_DERIVE_FROM=${folder} -DQZ_DERIVE_INTO=${values_source}
            -P ${QZ_PACKAGE_SCRIPT}
    DEPENDS qzpackage ${arg_DEPENDS} ${QZ_PACKAGE_SCRIPT}
    COMMENT "Making the package ${name} from the trees ${arg_OLD} and ${arg_NEW}"
    VERBATIM)
  _qz_add_package_library(${name} ${folder} ${values_source})
  target_sources(${name} PRIVATE ${folder}/QZUpdate.ini ${folder}/manifest.ini ${folder}/payload.bin)
endfunction()

function(qz_add_updater_package_object name)
  if(QZ_PACKAGE_DIR)
    qz_add_package_object(${name} DIR ${QZ_PACKAGE_DIR})
  else()
    qz_add_built_package_object(${name} DESCRIPTION ${PROJECT_SOURCE_DIR}/demo/package.txt ${ARGN})
  endif()
endfunction()
