# Turns resources/strings.txt into the form each backend compiles: a STRINGTABLE script
# for windres, or a C++ table for the native build; and, for both, the header
# common/text_ids.h under `ids_folder`, which names every id (TextId::k<Name>) so that the
# code never retypes a number. The Windows build also gets string_texts.rh, every text as
# QZ_TEXT_<Name> for other resource scripts (the version resource, resources/version.rc);
# the global property QZ_STRING_TEXTS_RH names it. Runs at configure time; CMake
# re-configures when the text file changes.
function(qz_generate_string_table source ids_folder out_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} lines ENCODING UTF-8)
  set(rc "STRINGTABLE\nBEGIN\n")
  set(cpp "// Generated from resources/strings.txt; do not edit.\n#include \"platform/posix/string_table.h\"\n\nnamespace qz::platform::posix {\n\nconst StringTableEntry kStringTable[] = {\n")
  set(ids "// Generated from resources/strings.txt; do not edit.\n// The ids of the string table, by the names the table gives them.\n#pragma once\n\nnamespace qz {\n\nenum class TextId : unsigned {\n")
  set(rh "// Generated from resources/strings.txt; do not edit.\n// The string table's texts by their names, for resource scripts.\n")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)\t([A-Z][A-Za-z0-9]*)\t(.*)$")
      message(FATAL_ERROR "${source}: not an id, a tab, a name, a tab and a text: ${line}")
    endif()
    set(id ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(text "${CMAKE_MATCH_3}")
    string(APPEND ids "  k${name} = ${id},\n")
    string(REPLACE "\\" "\\\\" c_text "${text}")
    string(REPLACE "\"" "\\\"" c_text "${c_text}")
    string(REPLACE "\"" "\"\"" rc_text "${text}")
    string(REPLACE "\\" "\\\\" rc_text "${rc_text}")
    string(APPEND rc "  ${id}, \"${rc_text}\"\n")
    string(APPEND rh "#define QZ_TEXT_${name} \"${rc_text}\"\n")
    string(APPEND cpp "    {${id}, \"${c_text}\"},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  string(APPEND rc "END\n")
  string(APPEND ids "};\n\n}  // namespace qz\n")
  file(CONFIGURE OUTPUT ${ids_folder}/common/text_ids.h CONTENT "${ids}" @ONLY)
  string(APPEND cpp "};\nconst std::size_t kStringTableSize = ${count};\n\n}  // namespace qz::platform::posix\n")
  if(WIN32)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/strings.rc)
    file(CONFIGURE OUTPUT ${out} CONTENT "${rc}" @ONLY)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/string_texts.rh CONTENT "${rh}" @ONLY)
    set_property(GLOBAL PROPERTY QZ_STRING_TEXTS_RH ${CMAKE_CURRENT_BINARY_DIR}/string_texts.rh)
  else()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/string_table.cpp)
    file(CONFIGURE OUTPUT ${out} CONTENT "${cpp}" @ONLY)
  endif()
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# The native build's view of the dialog template: its caption and the initial texts of
# its two text lines, read from the same script that windres compiles for Windows.
function(qz_generate_dialog_texts source out_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} script)
  if(NOT script MATCHES "CAPTION[ \t]+\"([^\"]*)\"")
    message(FATAL_ERROR "${source}: no CAPTION")
  endif()
  set(caption "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "CTEXT[ \t]+\"[^\"]*\"" texts "${script}")
  list(LENGTH texts count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "${source}: expected two CTEXT lines, found ${count}")
  endif()
  set(initial "")
  foreach(text IN LISTS texts)
    string(REGEX REPLACE "CTEXT[ \t]+(\"[^\"]*\")" "\\1" quoted "${text}")
    list(APPEND initial "${quoted}")
  endforeach()
  list(JOIN initial ", " initial)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/dialog_template.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT "// Generated from resources/progress_dialog.rc; do not edit.
#include \"platform/posix/dialog_template.h\"

namespace qz::platform::posix {

const char* const kDialogCaption = \"${caption}\";
const char* const kDialogInitialTexts[2] = {${initial}};

}  // namespace qz::platform::posix
" @ONLY)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
