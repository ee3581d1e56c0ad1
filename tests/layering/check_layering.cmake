# The layering of src/, tools/ and fuzz/: which folder may include which. Run as
#   cmake -DPROJECT_DIR=<the project's root> -P check_layering.cmake
# It fails, naming every offending include, when a file includes a header of a folder
# that its own folder may not reach. The rules of src/, from the top down:
#   run        the start-up sequence and the worker: the only folder that knows the run
#   apply      the walk and its file actions (reads the manifest through package)
#   discovery, package, progress   subsystems that know nothing of each other
#   common     what the subsystems share: types, the product's identity, small helpers
#   platform   the contracts; each backend implements them and includes nothing above
#   format     the vocabulary at the bottom (letter case, Windows path keys): the standard
#              library only, reachable from every folder, the backends included
# The logic (everything but platform) never includes a backend header.
# The tools (tools/) use the format library and the logic's public headers, never a backend.
# The fuzz targets (fuzz/) too, and besides the posix backend's pure parsers of the system's
# own texts (platform/posix/parsers/), which they exist to exercise.
set(allowed_run       run apply discovery package progress common platform format)
set(allowed_apply     apply package common platform format)
set(allowed_discovery discovery common platform format)
set(allowed_package   package common platform format)
set(allowed_progress  progress common platform format)
set(allowed_common    common platform format)
set(allowed_platform  platform format)
set(allowed_format    format)

get_filename_component(PROJECT_DIR "${PROJECT_DIR}" ABSOLUTE BASE_DIR "$ENV{PWD}")
if(NOT IS_DIRECTORY "${PROJECT_DIR}/src")
  message(FATAL_ERROR "PROJECT_DIR must name the project's root, the folder that holds src/")
endif()
set(SOURCE_DIR "${PROJECT_DIR}/src")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations "")
set(checked 0)

# A tool's or a fuzz target's includes: a header named by a path whose first folder is one
# of src/'s must be one of the logic's, or format's; a backend's only where allowed. Other
# paths name the tools' own folders ("uidriver/command_line.h").
foreach(area tools fuzz)
  file(GLOB_RECURSE area_sources RELATIVE "${PROJECT_DIR}" "${PROJECT_DIR}/${area}/*.h" "${PROJECT_DIR}/${area}/*.cpp")
  foreach(source IN LISTS area_sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${PROJECT_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
      if(header MATCHES "^platform/(win32|posix)/")
        if(NOT (area STREQUAL "fuzz" AND header MATCHES "^platform/posix/parsers/"))
          list(APPEND violations "${source}: includes the backend header ${header}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED allowed_${folder})
    continue()  # the entry (src/CMakeLists.txt) and the like
  endif()
  # A backend is the folder platform/<backend>: it may include the contracts and itself.
  set(backend "")
  if(source MATCHES "^platform/(win32|posix)/")
    set(backend ${CMAKE_MATCH_1})
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT header MATCHES "/")
      continue()  # a file of the same folder, by its bare name
    endif()
    string(REGEX MATCH "^[^/]+" target "${header}")
    if(header MATCHES "^platform/(win32|posix)/")
      if(NOT CMAKE_MATCH_1 STREQUAL backend)
        list(APPEND violations "${source}: includes the backend header ${header}")
      endif()
      continue()
    endif()
    list(FIND allowed_${folder} "${target}" found)
    if(found EQUAL -1)
      list(APPEND violations "${source}: ${folder}/ may not include ${header}")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source found under ${PROJECT_DIR}")
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that break the layering:\n  ${text}")
endif()
message(STATUS "layering holds over ${checked} files")
