# Runs the layers check as a script: a tree that holds an include against the
# layers in every spelling a compiler accepts must fail it, naming each one; a
# tree of allowed includes spelt the same ways, and the real tree, must pass.
#   cmake -D LAYERS_SCRIPT=<TallyglassLayers.cmake> -D WORK_DIR=<scratch folder> -P LayersCheckTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${LAYERS_SCRIPT})

# Every place: a layer other than ui, or "ui/<folder>".
string(REPLACE "|" ";" ui_folders "${TALLYGLASS_UI_STACK}")
set(places ${TALLYGLASS_LAYERS})
list(REMOVE_ITEM places ui)
foreach(folder ${ui_folders})
  list(APPEND places ui/${folder})
endforeach()

# What `place` may include: the layers below its own, and for a ui folder
# the levels below its own.
function(visible_from place out)
  set(visible "")
  foreach(other ${places})
    string(REGEX MATCH "^[^/]+" other_layer "${other}")
    string(REGEX MATCH "^[^/]+" layer "${place}")
    list(FIND TALLYGLASS_LAYERS ${other_layer} other_index)
    list(FIND TALLYGLASS_LAYERS ${layer} index)
    if(other_index LESS index OR other STREQUAL place)
      list(APPEND visible ${other})
    elseif(other_index EQUAL index)
      # Both in ui: compare levels.
      string(REGEX REPLACE "^ui/" "" folder "${place}")
      string(REGEX REPLACE "^ui/" "" other_folder "${other}")
      list(LENGTH TALLYGLASS_UI_STACK level_count)
      math(EXPR last "${level_count} - 1")
      foreach(level_index RANGE ${last})
        list(GET TALLYGLASS_UI_STACK ${level_index} level)
        string(REPLACE "|" ";" level "${level}")
        if(folder IN_LIST level)
          set(level_of_place ${level_index})
        endif()
        if(other_folder IN_LIST level)
          set(level_of_other ${level_index})
        endif()
      endforeach()
      if(level_of_other LESS level_of_place)
        list(APPEND visible ${other})
      endif()
    endif()
  endforeach()
  set(${out} ${visible} PARENT_SCOPE)
endfunction()

# Every way of naming `target` (a place) from a file in src/<place>/deep.
function(spellings place target out)
  file(RELATIVE_PATH from_folder "/src/${place}/deep" "/src/${target}/Header.hpp")
  file(RELATIVE_PATH from_place "/src/${place}" "/src/${target}/Header.hpp")
  string(REGEX REPLACE "^([^/]+)/(.*)$" "\\1//\\2" doubled_once "${target}/Header.hpp")
  string(REPLACE "/" "//" doubled "${target}/Header.hpp")
  set(${out}
    "#include \"${target}/Header.hpp\""
    "#include <${target}/Header.hpp>"
    "#include \"${from_folder}\""
    "#include \"${place}/${from_place}\""
    "#include <${place}/deep/${from_folder}>"
    "  #  include \"./${target}/Header.hpp\""
    "#include <${doubled_once}>"
    "#include \"${doubled}\""
    "#include <${target}/.//Header.hpp>"
    PARENT_SCOPE)
endfunction()

# A tree with a header in every place and one file per place that includes
# what `choose` picks for it; returns the lines it wrote as "<file>: <line>".
function(write_tree root choose out)
  file(REMOVE_RECURSE ${root})
  set(written "")
  foreach(place ${places})
    file(WRITE ${root}/src/${place}/Header.hpp "#pragma once\n")
    file(WRITE ${root}/src/${place}/deep/Beside.hpp "#pragma once\n")
    cmake_language(CALL ${choose} ${place} targets)
    set(body "#include \"Beside.hpp\"\n#include <vector>\n#include <nlohmann/json.hpp>\n")
    foreach(target ${targets})
      spellings(${place} ${target} lines)
      foreach(line IN LISTS lines)
        string(APPEND body "${line}\n")
        string(STRIP "${line}" shown)
        list(APPEND written "${place}/deep/Includer.cpp: ${shown}")
      endforeach()
    endforeach()
    file(WRITE ${root}/src/${place}/deep/Includer.cpp "${body}")
  endforeach()
  set(${out} ${written} PARENT_SCOPE)
endfunction()

function(allowed place out)
  visible_from(${place} visible)
  set(${out} ${visible} PARENT_SCOPE)
endfunction()

function(forbidden place out)
  visible_from(${place} visible)
  set(hidden ${places})
  list(REMOVE_ITEM hidden ${visible})
  set(${out} ${hidden} PARENT_SCOPE)
endfunction()

function(run_check src_dir result_var error_var)
  set(arguments -P ${LAYERS_SCRIPT})
  if(src_dir)
    set(arguments -D TALLYGLASS_LAYERS_SOURCE_DIR=${src_dir} ${arguments})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} RESULT_VARIABLE result ERROR_VARIABLE error)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()

write_tree(${WORK_DIR}/allowed allowed allowed_lines)
# A quoted name is found beside the including file before below src.
file(WRITE ${WORK_DIR}/allowed/src/core/deep/app/Header.hpp "#pragma once\n")
file(APPEND ${WORK_DIR}/allowed/src/core/deep/Includer.cpp "#include \"app/Header.hpp\"\n")
run_check(${WORK_DIR}/allowed/src result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Allowed includes failed the check:\n${error}")
endif()
list(LENGTH allowed_lines count)
message(STATUS "${count} allowed includes pass")

write_tree(${WORK_DIR}/forbidden forbidden forbidden_lines)
run_check(${WORK_DIR}/forbidden/src result error)
if(result EQUAL 0)
  message(FATAL_ERROR "A tree of includes against the layers passed the check")
endif()
set(missed "")
foreach(expected IN LISTS forbidden_lines)
  string(FIND "${error}" "${expected}" at)
  if(at EQUAL -1)
    string(APPEND missed "\n  ${expected}")
  endif()
endforeach()
if(missed)
  message(FATAL_ERROR "The check let these through:${missed}\nIt said:\n${error}")
endif()
list(LENGTH forbidden_lines count)
message(STATUS "${count} includes against the layers fail")

# With no folder named, the script checks the tree it belongs to.
run_check("" result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The real tree failed the check:\n${error}")
endif()
