# Checks a built updater executable (EXECUTABLE) with objdump and windres:
#   - it imports known DLLs only, which Windows always takes from the system folder: a DLL
#     that is not one would be looked for in the executable's own folder first, where anyone
#     who can write that folder (a download folder) may have planted one;
#   - it carries no debug information and no symbol table;
#   - its application manifest (RT_MANIFEST 1) asks for an administrator's rights, names the
#     supported Windows versions and no version 6 common controls;
#   - its version resource has the version of the package's build ([Build] "version" of
#     PARAMETER_FILE) and the names of the string table (STRING_TABLE).
# Every problem is named; any one fails the test.
cmake_policy(VERSION 3.20)
set(problems "")
macro(problem text)
  list(APPEND problems "${text}")
endmacro()

# Known DLLs of 64-bit Windows 7 to 11 (the Session Manager's KnownDLLs, with ntdll and
# kernelbase, which are always the system's), in lower case.
set(known_dlls advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32
    kernel32 kernelbase msctf msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost
    setupapi shcore shell32 shlwapi user32 wldap32 ws2_32)

execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  problem("no imported DLL found: objdump's output is not understood")
endif()
foreach(import IN LISTS imports)
  string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL].*" "\\1" name "${import}")
  string(TOLOWER "${name}" name)
  if(NOT name IN_LIST known_dlls)
    problem("imports ${import}, which is not a known DLL: it would be looked for beside the executable")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -h -t ${EXECUTABLE} OUTPUT_VARIABLE sections)
# Debug sections are named .debug_*; a section name longer than eight characters is an
# offset into the string table ("/4"), which only debug sections use.
string(REGEX MATCHALL "\n +[0-9]+ (\\.debug[^ ]*|/[0-9]+) " debug_sections "${sections}")
if(debug_sections)
  string(REGEX REPLACE "\n +[0-9]+ ([^ ]+) " "\\1" debug_sections "${debug_sections}")
  list(JOIN debug_sections " " debug_sections)
  problem("carries debug information: ${debug_sections}")
endif()
if(NOT sections MATCHES "SYMBOL TABLE:\nno symbols")
  problem("carries a symbol table")
endif()

# The resources as windres writes them back as a script: strings in quotes, a quote doubled.
execute_process(COMMAND ${WINDRES} -i ${EXECUTABLE} -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "windres could not read the resources of ${EXECUTABLE}")
endif()

string(FIND "${resources}" "\n1 24 /* RT_MANIFEST */\nBEGIN\n" manifest_start)
if(manifest_start EQUAL -1)
  problem("has no application manifest (RT_MANIFEST 1)")
else()
  string(SUBSTRING "${resources}" ${manifest_start} -1 manifest)
  string(FIND "${manifest}" "\nEND\n" manifest_end)
  string(SUBSTRING "${manifest}" 0 ${manifest_end} manifest)
  string(REPLACE "\"\"" "\"" manifest "${manifest}")
  set(expected
      "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"  # Windows 7
      "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"  # Windows 8
      "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"  # Windows 8.1
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>") # Windows 10 and 11
  foreach(text IN LISTS expected)
    string(FIND "${manifest}" "${text}" at)
    if(at EQUAL -1)
      problem("the manifest lacks ${text}")
    endif()
  endforeach()
  if(manifest MATCHES "Common-Controls")
    problem("the manifest asks for the version 6 common controls, which change the dialog's look")
  endif()
endif()

# The [Build] "version" line, as the profile reader takes it: blanks around, any letter case.
file(STRINGS ${PARAMETER_FILE} build_line REGEX "^[ \t]*[Vv][Ee][Rr][Ss][Ii][Oo][Nn][ \t]*=")
string(REGEX REPLACE "^[^=]*=[ \t]*([0-9]+).*" "\\1" build "${build_line}")
if(NOT build MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${PARAMETER_FILE} names no build")
endif()
file(STRINGS ${STRING_TABLE} table ENCODING UTF-8)
foreach(line IN LISTS table)
  if(line MATCHES "^[0-9]+\t([A-Za-z0-9]+)\t(.*)$")
    set(text_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
set(expected
    " FILEVERSION 7, 0, ${build}, 0\n"
    " PRODUCTVERSION 7, 0, ${build}, 0\n"
    "VALUE \"FileVersion\", \"7.0.${build}.0\"\n"
    "VALUE \"ProductVersion\", \"7.0.${build}.0\"\n"
    "VALUE \"ProductName\", \"${text_ProductName}\"\n"
    "VALUE \"FileDescription\", \"${text_Caption}\"\n"
    "VALUE \"CompanyName\", \"${text_CompanyName}\"\n"
    "VALUE \"OriginalFilename\", \"QZUpdate.exe\"\n")
string(FIND "${resources}" "\n1 VERSIONINFO\n" version_at)
if(version_at EQUAL -1)
  problem("has no version resource (VERSIONINFO 1)")
else()
  foreach(text IN LISTS expected)
    string(FIND "${resources}" "${text}" at)
    if(at EQUAL -1)
      string(STRIP "${text}" text)
      problem("the version resource lacks ${text}")
    endif()
  endforeach()
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${EXECUTABLE}:\n  ${text}")
endif()
message(STATUS "${EXECUTABLE}: known DLLs only, no debug information, its manifest and version ${build}")
