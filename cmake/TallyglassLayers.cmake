# Calls go one way: core < store < platform < ui < app, and inside ui the
# folders stack as TALLYGLASS_UI_STACK says. Interfaces without out-of-line
# code would let a wrong-way include compile and link unnoticed, so
# configuring fails on any include of a header the including file may not
# see, however it is spelt: in quotes or angle brackets (src is a public
# include folder of every layer), relative to the including file's folder, or
# through "." and ".." steps and repeated slashes.
#
# The check also runs as a script, on the src folder beside this file or on
# another one:
#   cmake [-D TALLYGLASS_LAYERS_SOURCE_DIR=<src folder>] -P cmake/TallyglassLayers.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  # Globs cannot be configure dependencies of a script.
  set(tallyglass_glob_depends "")
else()
  set(tallyglass_glob_depends CONFIGURE_DEPENDS)
endif()

set(TALLYGLASS_LAYERS core store platform ui app)

# Inside ui the folders stack the same way, bottom first. Folders on one level
# are siblings: each sees the levels below it and not its siblings, so what two
# of them share moves down into a folder both see. Pages reach the window only
# from the application shell, above the whole ui layer.
set(TALLYGLASS_UI_STACK
  design
  charts
  dashboard
  cards
  "panel|openrouter|providers|settings")

function(tallyglass_check_layers src_dir)
  cmake_path(ABSOLUTE_PATH src_dir NORMALIZE)
  string(REGEX REPLACE "/$" "" src_dir "${src_dir}")
  set(problems "")

  # What the files of each place may not reach, as a pattern on paths below
  # src. A place is a layer, or "ui/<folder>" for the files of a ui folder.
  set(layers ${TALLYGLASS_LAYERS})
  set(places "")
  set(below "")
  foreach(layer ${layers})
    list(APPEND below ${layer})
    set(hidden_${layer} ${layers})
    list(REMOVE_ITEM hidden_${layer} ${below})
    list(APPEND places ${layer})
  endforeach()
  set(levels ${TALLYGLASS_UI_STACK})
  string(REPLACE "|" ";" placed "${levels}")
  list(LENGTH levels level_count)
  math(EXPR last "${level_count} - 1")
  foreach(index RANGE ${last})
    list(GET levels ${index} level)
    list(SUBLIST levels ${index} -1 unseen_levels)
    string(REPLACE "|" ";" unseen_levels "${unseen_levels}")
    string(REPLACE "|" ";" siblings "${level}")
    foreach(folder ${siblings})
      set(unseen ${unseen_levels})
      list(REMOVE_ITEM unseen ${folder})
      list(TRANSFORM unseen PREPEND "ui/")
      set(hidden_ui/${folder} ${hidden_ui} ${unseen})
      list(APPEND places ui/${folder})
    endforeach()
  endforeach()
  foreach(place ${places})
    if(NOT "${hidden_${place}}" STREQUAL "")
      list(JOIN hidden_${place} "|" pattern)
      set(pattern_${place} "^(${pattern})/")
    endif()
  endforeach()

  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${src_dir}/ui" "${src_dir}/ui/*")
  foreach(folder ${folders})
    if(IS_DIRECTORY "${src_dir}/ui/${folder}" AND NOT folder IN_LIST placed)
      string(APPEND problems "\n  ui/${folder} has no level in TALLYGLASS_UI_STACK")
    endif()
  endforeach()

  file(GLOB_RECURSE files RELATIVE "${src_dir}" ${tallyglass_glob_depends} "${src_dir}/*.cpp" "${src_dir}/*.hpp")
  foreach(file ${files})
    if(NOT file MATCHES "^([^/]+)/(([^/]+)/)?")
      continue()
    endif()
    set(place "${CMAKE_MATCH_1}")
    if(place STREQUAL "ui" AND NOT CMAKE_MATCH_3 STREQUAL "")
      set(place "ui/${CMAKE_MATCH_3}")
    endif()
    set(pattern "${pattern_${place}}")
    if(pattern STREQUAL "")
      continue()
    endif()
    get_filename_component(folder "${src_dir}/${file}" DIRECTORY)
    file(STRINGS "${src_dir}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]*)")
        continue()
      endif()
      set(quoted "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      # A quoted name is looked for beside the including file first, then
      # below src; a bracketed one below src only. Without "." or ".." steps
      # the file beside lies in the including file's own place; those steps
      # and repeated slashes are normalised away before the name is judged.
      set(beside "${folder}/${name}")
      if(name MATCHES "(^|/)\\.\\.?(/|$)" OR name MATCHES "//" OR IS_ABSOLUTE "${name}")
        if(IS_ABSOLUTE "${name}")
          set(reached "${name}")
        elseif(quoted STREQUAL "\"" AND EXISTS "${beside}")
          set(reached "${beside}")
        else()
          set(reached "${src_dir}/${name}")
        endif()
        cmake_path(SET reached NORMALIZE "${reached}")
        file(RELATIVE_PATH reached "${src_dir}" "${reached}")
      elseif(name MATCHES "${pattern}" AND quoted STREQUAL "\"" AND EXISTS "${beside}")
        continue()
      else()
        set(reached "${name}")
      endif()
      if(reached MATCHES "${pattern}")
        string(STRIP "${line}" line)
        string(APPEND problems "\n  ${file}: ${line}")
        if(NOT reached STREQUAL name)
          string(APPEND problems " (reaches ${reached})")
        endif()
      endif()
    endforeach()
  endforeach()

  if(problems)
    list(JOIN layers " < " layer_order)
    list(JOIN levels " < " level_order)
    message(FATAL_ERROR "The layers stack ${layer_order}, and inside ui the folders stack ${level_order} "
                        "(siblings split by |); a file includes only its own layer or folder and those "
                        "below it:${problems}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED TALLYGLASS_LAYERS_SOURCE_DIR)
    set(TALLYGLASS_LAYERS_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src")
  endif()
  tallyglass_check_layers("${TALLYGLASS_LAYERS_SOURCE_DIR}")
endif()
