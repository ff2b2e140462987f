# Checks that every include under <ROOT>/src follows the layers, and fails naming each file and
# line that does not. Every library sees all of src/ (one include root), so the compiler never
# notices an include that points the wrong way; this check does.
#
#   cmake -DROOT=<source tree> -DLAYERS=<layers file> -P CheckLayering.cmake
#
# The layers file is CMake that sets ORVEX_FEATURE_ORDER (the feature folders, lowest first) and,
# for each feature, ORVEX_FEATURE_LINKS_<feature> (the feature libraries it links).
#
# Layers, lowest first; a file may include its own folder and any lower layer:
#   engine <- framework <- {net, content, ui} <- {app, features} <- host <- tools
# Folders of one layer do not include each other, with three exceptions:
#   - every feature may include features/common, which sits below all features;
#   - a feature may include a header of a feature that comes before it in the feature order
#     and that its library links (the lower feature's public header);
#   - the manager table of app includes the features it creates; nothing else in app does.
#
# Both <...> and "..." includes count: a quoted include is resolved beside the including file
# first, then from src/. Includes that resolve to no file of the tree (the standard library,
# system and third-party headers) are not ours and are skipped.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -DLAYERS=<layers file> -P CheckLayering.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
include("${LAYERS}")

set(_rank_engine 0)
set(_rank_framework 1)
set(_rank_net 2)
set(_rank_content 2)
set(_rank_ui 2)
set(_rank_app 3)
set(_rank_features 3)
set(_rank_host 4)
set(_rank_tools 5)
set(_manager_table "src/app/ManagerTable.cpp")

# The unit a tree path belongs to: its layer folder, or features/<name> for a feature.
# Empty when the path lies in no layer.
function(_orvex_unit path out_unit out_layer)
  set(unit "")
  set(layer "")
  if(path MATCHES "^src/features/([^/]+)/")
    set(layer "features")
    set(unit "features/${CMAKE_MATCH_1}")
  elseif(path MATCHES "^src/([^/]+)/")
    if(DEFINED _rank_${CMAKE_MATCH_1})
      set(layer "${CMAKE_MATCH_1}")
      set(unit "${CMAKE_MATCH_1}")
    endif()
  elseif(path MATCHES "^tools/")
    set(layer "tools")
    set(unit "tools")
  endif()
  set(${out_unit} "${unit}" PARENT_SCOPE)
  set(${out_layer} "${layer}" PARENT_SCOPE)
endfunction()

# The tree path (relative to ROOT) an include names, or empty when it is not ours.
function(_orvex_resolve file_dir delim name out)
  set(result "")
  if(delim STREQUAL "\"" AND EXISTS "${file_dir}/${name}" AND NOT IS_DIRECTORY "${file_dir}/${name}")
    get_filename_component(abs "${file_dir}/${name}" ABSOLUTE)
    file(RELATIVE_PATH rel "${ROOT}" "${abs}")
    if(NOT rel MATCHES "^\\.\\./")
      set(result "${rel}")
    endif()
  elseif(EXISTS "${ROOT}/src/${name}" AND NOT IS_DIRECTORY "${ROOT}/src/${name}")
    get_filename_component(abs "${ROOT}/src/${name}" ABSOLUTE)
    file(RELATIVE_PATH result "${ROOT}" "${abs}")
  elseif(name MATCHES "^tools/" AND EXISTS "${ROOT}/${name}")
    set(result "${name}")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Why `from` may not include `target` (in unit `to`), or empty when it may.
function(_orvex_judge from from_unit from_layer target to_unit to_layer out)
  set(reason "")
  if(from_unit STREQUAL to_unit)
    # a folder includes its own files
  elseif(_rank_${from_layer} GREATER _rank_${to_layer})
    # a higher layer includes a lower one
  elseif(_rank_${from_layer} LESS _rank_${to_layer})
    set(reason "${from_layer} lies below ${to_layer}")
  elseif(from_layer STREQUAL "app" AND to_layer STREQUAL "features")
    if(NOT from STREQUAL _manager_table)
      set(reason "only ${_manager_table} names the features")
    endif()
  elseif(from_layer STREQUAL "features" AND to_layer STREQUAL "features")
    string(REGEX REPLACE "^features/" "" f "${from_unit}")
    string(REGEX REPLACE "^features/" "" t "${to_unit}")
    list(FIND ORVEX_FEATURE_ORDER "${f}" fi)
    list(FIND ORVEX_FEATURE_ORDER "${t}" ti)
    if(t STREQUAL "common")
      # the features' shared records and helpers
    elseif(fi EQUAL -1 OR ti EQUAL -1 OR NOT ti LESS fi)
      set(reason "features never include each other (${t} does not come before ${f})")
    elseif(NOT t IN_LIST ORVEX_FEATURE_LINKS_${f})
      set(reason "${f} does not link ${t}")
    elseif(NOT target MATCHES "\\.h$")
      set(reason "only a lower feature's headers may be included")
    endif()
  else()
    set(reason "${from_layer} and ${to_layer} are one layer and do not include each other")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${ROOT}"
     "${ROOT}/src/*.h" "${ROOT}/src/*.hpp" "${ROOT}/src/*.inl" "${ROOT}/src/*.cpp" "${ROOT}/src/*.cc")
list(SORT _files)

set(_violations 0)
set(_checked 0)
foreach(file IN LISTS _files)
  _orvex_unit("${file}" from_unit from_layer)
  if(from_unit STREQUAL "")
    continue()
  endif()
  file(READ "${ROOT}/${file}" text)
  if(NOT text MATCHES "#[ \t]*include")
    continue()
  endif()
  # One list element per line: characters that CMake lists treat specially go first (an
  # escaped or bracketed separator would merge lines and shift the line numbers).
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  get_filename_component(file_dir "${ROOT}/${file}" DIRECTORY)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(delim "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    _orvex_resolve("${file_dir}" "${delim}" "${name}" target)
    if(target STREQUAL "")
      continue()
    endif()
    _orvex_unit("${target}" to_unit to_layer)
    if(to_unit STREQUAL "")
      continue()
    endif()
    math(EXPR _checked "${_checked} + 1")
    _orvex_judge("${file}" "${from_unit}" "${from_layer}" "${target}" "${to_unit}" "${to_layer}" reason)
    if(NOT reason STREQUAL "")
      math(EXPR _violations "${_violations} + 1")
      if(delim STREQUAL "<")
        set(shown "<${name}>")
      else()
        set(shown "\"${name}\"")
      endif()
      message(NOTICE "${file}:${number}: ${from_unit} may not include ${shown}: ${reason}")
    endif()
  endforeach()
endforeach()

if(_violations GREATER 0)
  message(FATAL_ERROR "${_violations} include(s) break the layers")
endif()
message(STATUS "${_checked} includes of ${ROOT}/src follow the layers")
