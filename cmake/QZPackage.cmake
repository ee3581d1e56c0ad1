# The update package inside an executable.
#
# A package folder holds QZUpdate.ini (resource 1000), manifest.ini (1001) and payload.bin
# (1002). Each executable of the build links exactly one package object, an object
# library that embeds the three files as resources of type "DATA" and defines the
# values that the package fixes for the program (src/package/package_constants.h): the
# chunk total shown while the payload is split (the number of payload records plus one),
# the build number ([Build] "version" of QZUpdate.ini, 0 to 32767) and the base-build sums
# it accepts (accepted-builds.txt, when the folder has one: one sum a line, "0x" and eight
# hexadecimal digits), and the base-build sum of the main executable it leaves installed
# (updated-build.txt, when the folder has one: one such line).
#
#   qz_add_package_object(<name> DIR <folder> [COMPANY <text>] [COPYRIGHT <text>]
#                         [DESCRIPTION <text>])
#       a package folder that exists when the build is configured; its values are
#       derived (and a bad package refused) at configure time. The texts, given, are the
#       version resource's CompanyName, LegalCopyright and FileDescription.
#   qz_add_built_package_object(<name> DESCRIPTION <file> [DEFINES NAME=VALUE...]
#                               [DEPENDS <file or target>...])
#       a package that the build makes with the package tool (tools/package) from a
#       description; its values are derived by the same build step. Every file in the
#       description's folder is a dependency; DEPENDS names files from elsewhere.
#   qz_add_tree_package_object(<name> OLD <tree> NEW <tree> [BUILD <number>]
#                              [COMMAND <line>] [DEPENDS <file or target>...])
#       a package that the build makes with the package tool from two installation trees
#       (tools/package/tree_command.h; without BUILD, the build the new tree's main
#       executable carries); DEPENDS names what makes or changes the trees.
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
# Every package is checked before it is embedded, by the package tool's check with the
# updater's own rules (tools/package/check/package_check.h): qzpackagecheck, compiled for the
# machine that builds, so that the cross build to Windows runs it as the native build
# does. The build configures and builds it in <build>/package-checker when it is
# configured, and again at build time whenever its sources change; -DQZ_PACKAGE_CHECKER
# names one built elsewhere instead. QZ_HOST_CXX_COMPILER chooses its compiler (by
# default the build's own, or the build machine's default in a cross build).
#
# Run as a script (cmake -DQZ_DERIVE_FROM=<folder> -DQZ_DERIVE_INTO=<file.cpp>
# -DQZ_PACKAGE_CHECKER=<checker> -P QZPackage.cmake), it checks a package folder and
# writes the source file of its values: the build step of a built package.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.20)
endif()

# Checks a package folder with the package checker (QZ_PACKAGE_CHECKER, below) and gives
# back its values (the accepted sums as a list, empty when the package names none; the
# updated sum, empty when it names none); stops with the checker's problems for a package
# that the program cannot carry.
function(qz_derive_package_values folder chunk_total_var build_var accepted_var updated_var)
  if(NOT QZ_PACKAGE_CHECKER)
    message(FATAL_ERROR "QZ_PACKAGE_CHECKER names no package checker")
  endif()
  execute_process(COMMAND ${QZ_PACKAGE_CHECKER} ${folder}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE problems)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${problems}")
  endif()
  if(NOT output MATCHES "^records ([0-9]+)\nbuild ([0-9]+)\n((accept 0x[0-9A-F]+\n)*)(updated (0x[0-9A-F]+)\n)?$")
    message(FATAL_ERROR "The package checker ${QZ_PACKAGE_CHECKER} answered \"${output}\" for ${folder}.")
  endif()
  math(EXPR chunk_total "${CMAKE_MATCH_1} + 1")
  set(${chunk_total_var} ${chunk_total} PARENT_SCOPE)
  set(${build_var} ${CMAKE_MATCH_2} PARENT_SCOPE)
  set(${updated_var} "${CMAKE_MATCH_6}" PARENT_SCOPE)
  string(REGEX MATCHALL "0x[0-9A-F]+" accepted "${CMAKE_MATCH_3}")
  set(${accepted_var} "${accepted}" PARENT_SCOPE)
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

# Writes the source file that defines the package's values, and beside it the header of
# the build number for the version resource (package_version.rh, resources/version.rc),
# with the vendor's texts for it when `version_texts` names any (NAME "text" pairs of
# QZ_VENDOR_COMPANY, QZ_VENDOR_COPYRIGHT, QZ_VENDOR_DESCRIPTION; make-update allows no
# quote, backslash or semicolon in a text).
function(qz_write_package_values folder output)
  qz_derive_package_values(${folder} chunk_total build accepted updated)
  get_filename_component(output_folder ${output} DIRECTORY)
  set(texts "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name text)
    string(APPEND texts "#define ${name} \"${text}\"\n")
  endwhile()
  _qz_write_if_changed(${output_folder}/package_version.rh "\
// The build of the package in ${folder}; generated by cmake/QZPackage.cmake, do not edit.
#define QZ_PACKAGE_BUILD ${build}
#define QZ_PACKAGE_BUILD_TEXT \"${build}\"
${texts}")
  if(accepted)
    list(TRANSFORM accepted APPEND "u")
    list(JOIN accepted ", " sums)
    set(accepted_definition "namespace {\nconstexpr std::uint32_t kSums[] = {${sums}};\n}  // namespace\n\nconst std::span<const std::uint32_t> kPackageAcceptedSums{kSums};")
  else()
    set(accepted_definition "const std::span<const std::uint32_t> kPackageAcceptedSums{};")
  endif()
  if(updated)
    set(updated_definition "const std::optional<std::uint32_t> kPackageUpdatedSum{${updated}u};")
  else()
    set(updated_definition "const std::optional<std::uint32_t> kPackageUpdatedSum{};")
  endif()
  _qz_write_if_changed(${output} "\
// The values of the package in ${folder}; generated by cmake/QZPackage.cmake, do not edit.
#include \"package/package_constants.h\"

namespace qz {

const std::int16_t kPackageChunkTotal = ${chunk_total};
const std::int16_t kPackageBuild = ${build};
${accepted_definition}
${updated_definition}

}  // namespace qz
")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT QZ_DERIVE_FROM OR NOT QZ_DERIVE_INTO OR NOT QZ_PACKAGE_CHECKER)
    message(FATAL_ERROR "usage: cmake -DQZ_DERIVE_FROM=<folder> -DQZ_DERIVE_INTO=<file.cpp> -DQZ_PACKAGE_CHECKER=<checker> -P QZPackage.cmake")
  endif()
  qz_write_package_values(${QZ_DERIVE_FROM} ${QZ_DERIVE_INTO})
  # Touched even when unchanged, so that the build step counts as done.
  get_filename_component(values_folder ${QZ_DERIVE_INTO} DIRECTORY)
  file(TOUCH ${QZ_DERIVE_INTO} ${values_folder}/package_version.rh)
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

set(QZ_VENDOR_PACKAGE_DIR "" CACHE PATH
    "Package folder of a vendor's update (tools/make-update): the build then has the target qz_vendor_updater, made only when asked for")

set(QZ_PACKAGE_CHECKER "" CACHE FILEPATH
    "A package checker (qzpackagecheck) for the build machine; empty: the build makes one")
set(QZ_HOST_CXX_COMPILER "" CACHE FILEPATH
    "The C++ compiler of the package checker; empty: the build's own, or the build machine's default in a cross build")

# Configures (once) and builds the package checker of the build machine into `folder`.
function(_qz_build_package_checker folder)
  if(NOT EXISTS ${folder}/CMakeCache.txt)
    set(compiler ${QZ_HOST_CXX_COMPILER})
    if(NOT compiler AND NOT CMAKE_CROSSCOMPILING)
      set(compiler ${CMAKE_CXX_COMPILER})
    endif()
    set(options -DCMAKE_BUILD_TYPE=Release)
    if(compiler)
      list(APPEND options -DCMAKE_CXX_COMPILER=${compiler})
    endif()
    # Nothing of the cross build's environment may reach it.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env --unset=CXX --unset=CXXFLAGS --unset=LDFLAGS
              ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}/tools/package/host_checker -B ${folder}
              -G ${CMAKE_GENERATOR} ${options}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      file(REMOVE ${folder}/CMakeCache.txt)
      message(FATAL_ERROR "The package checker could not be configured:\n${output}")
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${folder} --parallel 2
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The package checker could not be built:\n${output}")
  endif()
endfunction()

if(QZ_PACKAGE_CHECKER)
  add_custom_target(qz_package_checker)
else()
  set(qz_checker_folder ${CMAKE_BINARY_DIR}/package-checker)
  _qz_build_package_checker(${qz_checker_folder})
  set(QZ_PACKAGE_CHECKER ${qz_checker_folder}/qzpackagecheck)
  # Brought up to date by every build (its own build decides whether anything changed);
  # a new checker checks the built packages again.
  # (Its own make must not try to join the outer make's job server, which it cannot reach.)
  add_custom_target(qz_package_checker
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS
            ${CMAKE_COMMAND} --build ${qz_checker_folder}
    BYPRODUCTS ${QZ_PACKAGE_CHECKER}
    COMMENT "Bringing the package checker up to date"
    VERBATIM)
endif()

# The object library that embeds the package folder, with `values_source` defining its
# values. The files may be made by the build (custom command outputs in this directory).
# In the Windows build it also holds the version resource (resources/version.rc), whose
# version is the package's build (package_version.rh beside `values_source`).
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
    get_property(string_texts GLOBAL PROPERTY QZ_STRING_TEXTS_RH)
    if(NOT string_texts)
      message(FATAL_ERROR "the string table's texts (string_texts.rh) are not generated yet")
    endif()
    get_filename_component(values_folder ${values_source} DIRECTORY)
    string(APPEND script "\n#include \"${string_texts}\"\n#include \"${values_folder}/package_version.rh\"\n"
                         "#include \"${PROJECT_SOURCE_DIR}/resources/version.rc\"\n")
    list(APPEND files ${string_texts} ${values_folder}/package_version.rh ${PROJECT_SOURCE_DIR}/resources/version.rc)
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
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIR;COMPANY;COPYRIGHT;DESCRIPTION" "")
  get_filename_component(folder ${arg_DIR} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${folder}/QZUpdate.ini ${folder}/manifest.ini ${folder}/payload.bin)
  foreach(optional_file accepted-builds.txt updated-build.txt)
    if(EXISTS ${folder}/${optional_file})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/${optional_file})
    endif()
  endforeach()
  set(values_source ${CMAKE_CURRENT_BINARY_DIR}/${name}/package_values.cpp)
  set(version_texts "")
  foreach(field COMPANY COPYRIGHT DESCRIPTION)
    if(NOT "${arg_${field}}" STREQUAL "")
      list(APPEND version_texts QZ_VENDOR_${field} "${arg_${field}}")
    endif()
  endforeach()
  qz_write_package_values(${folder} ${values_source} ${version_texts})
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
           ${CMAKE_CURRENT_BINARY_DIR}/${name}/built/package_version.rh
    COMMAND qzpackage ${definitions} ${description} ${folder}
    COMMAND ${CMAKE_COMMAND} -DQZ_DERIVE_FROM=${folder} -DQZ_DERIVE_INTO=${values_source}
            -DQZ_PACKAGE_CHECKER=${QZ_PACKAGE_CHECKER} -P ${QZ_PACKAGE_SCRIPT}
    DEPENDS qzpackage ${inputs} ${arg_DEPENDS} ${QZ_PACKAGE_SCRIPT}
            qz_package_checker ${QZ_PACKAGE_CHECKER}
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
  if(DEFINED arg_BUILD)
    list(APPEND command_option --build ${arg_BUILD})
  endif()
  # The tool writes the description it made the package from beside the package.
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name}/trees/package)
  set(values_source ${CMAKE_CURRENT_BINARY_DIR}/${name}/trees/package_values.cpp)
  add_custom_command(
    OUTPUT ${folder}/QZUpdate.ini ${folder}/manifest.ini ${folder}/payload.bin ${values_source}
           ${CMAKE_CURRENT_BINARY_DIR}/${name}/trees/package_version.rh
    COMMAND qzpackage --old ${arg_OLD} --new ${arg_NEW} ${command_option} ${folder}
    COMMAND ${CMAKE_COMMAND} -DQZ_DERIVE_FROM=${folder} -DQZ_DERIVE_INTO=${values_source}
            -DQZ_PACKAGE_CHECKER=${QZ_PACKAGE_CHECKER} -P ${QZ_PACKAGE_SCRIPT}
    DEPENDS qzpackage ${arg_DEPENDS} ${QZ_PACKAGE_SCRIPT} qz_package_checker ${QZ_PACKAGE_CHECKER}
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
