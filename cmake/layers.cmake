# tabulon_layer(NAME FOLDERS folder... [BELOW library] SOURCES source...): one layer of the core
# as a static library. Its sources and its users see the headers of its own folders of src/ and,
# through the library BELOW, of the layers under it, never those of a layer above: the include
# root of a layer is a directory in the build tree holding a link to each of its folders only,
# so `#include "cli/..."` in a dataset source names no file and the build stops there.
function(tabulon_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "BELOW" "FOLDERS;SOURCES")
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  set(linked TRUE)
  foreach(folder IN LISTS layer_FOLDERS)
    if(IS_SYMLINK ${root}/${folder})
      file(REMOVE ${root}/${folder})
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} RESULT failed SYMBOLIC)
    if(failed)
      set(linked FALSE)
    endif()
  endforeach()
  add_library(${name} STATIC ${layer_SOURCES})
  if(linked)
    target_include_directories(${name} PUBLIC ${root})
  else()
    # Where no link can be made (Windows without the right to make them) the layers are not
    # kept apart by the build; every other build still refuses an include that points up.
    message(STATUS "${name}: no links in ${root}; the layers' includes are not checked in this build")
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  endif()
  if(layer_BELOW)
    target_link_libraries(${name} PUBLIC ${layer_BELOW})
  endif()
  target_link_libraries(${name} PRIVATE tabulon_warnings)
endfunction()
