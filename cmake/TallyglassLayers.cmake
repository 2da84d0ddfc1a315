# Calls go one way: core < store < platform < ui < app. Interfaces without
# out-of-line code would let a wrong-way include compile and link unnoticed, so
# configuring fails on any include of a higher layer's header. The checks also
# run as a script (cmake -P), where globs cannot be configure dependencies.
if(CMAKE_SCRIPT_MODE_FILE)
  set(tallyglass_glob_depends "")
else()
  set(tallyglass_glob_depends CONFIGURE_DEPENDS)
endif()

function(tallyglass_check_layers src_dir)
  set(layers core store platform ui app)
  list(LENGTH layers count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET layers ${index} layer)
    math(EXPR above "${index} + 1")
    if(above GREATER last)
      break()
    endif()
    set(higher "")
    foreach(higher_index RANGE ${above} ${last})
      list(GET layers ${higher_index} name)
      list(APPEND higher ${name})
    endforeach()
    list(JOIN higher "|" pattern)
    file(GLOB_RECURSE files ${tallyglass_glob_depends} "${src_dir}/${layer}/*.cpp" "${src_dir}/${layer}/*.hpp")
    foreach(file ${files})
      file(STRINGS "${file}" wrong REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${pattern})/")
      if(wrong)
        file(RELATIVE_PATH shown "${src_dir}" "${file}")
        message(FATAL_ERROR "${shown} (layer ${layer}) includes a higher layer: ${wrong}")
      endif()
    endforeach()
  endforeach()
  tallyglass_check_ui_stack(${src_dir})
endfunction()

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

function(tallyglass_check_ui_stack src_dir)
  set(levels ${TALLYGLASS_UI_STACK})
  string(REPLACE "|" ";" placed "${levels}")
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${src_dir}/ui" "${src_dir}/ui/*")
  set(problems "")
  foreach(folder ${folders})
    if(IS_DIRECTORY "${src_dir}/ui/${folder}" AND NOT folder IN_LIST placed)
      string(APPEND problems "\n  ui/${folder} has no level in TALLYGLASS_UI_STACK")
    endif()
  endforeach()
  list(LENGTH levels count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET levels ${index} level)
    string(REPLACE "|" ";" siblings "${level}")
    foreach(folder ${siblings})
      # Everything placed that is neither this folder nor below its level.
      set(unseen "")
      foreach(other_index RANGE ${index} ${last})
        list(GET levels ${other_index} other_level)
        string(REPLACE "|" ";" others "${other_level}")
        list(REMOVE_ITEM others ${folder})
        list(APPEND unseen ${others})
      endforeach()
      if(NOT unseen)
        continue()
      endif()
      list(JOIN unseen "|" pattern)
      file(GLOB_RECURSE files ${tallyglass_glob_depends} "${src_dir}/ui/${folder}/*.cpp" "${src_dir}/ui/${folder}/*.hpp")
      foreach(file ${files})
        file(STRINGS "${file}" wrong REGEX "^[ \t]*#[ \t]*include[ \t]*\"ui/(${pattern})/")
        foreach(line ${wrong})
          file(RELATIVE_PATH shown "${src_dir}" "${file}")
          string(STRIP "${line}" line)
          string(APPEND problems "\n  ${shown}: ${line}")
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN levels " < " order)
    message(FATAL_ERROR "The ui folders stack ${order} (siblings split by |); "
                        "a folder includes only itself and the levels below it:${problems}")
  endif()
endfunction()
