# The core is built in layers, top to bottom the command line (cli/), the dataset (dataset/), the
# formats (catalog/, read/, csv/, edf/, info/) and the platform (platform/), each a static library
# linking the one below. Every #include points down, and the build stops at one that does not:
# sources are compiled against an include root, a directory in the build tree holding links to
# the folders of src/ they may include, so an include of any other folder names no file.
#
# Within a layer of several folders each folder has a root of its own. tabulon_folder declares
# which folders of its layer a folder may include besides its own; what those may include it may
# include too (their headers include it), and so may everything of the layers below.
#
#   tabulon_folder(FOLDER [INCLUDES folder...])
function(tabulon_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 folder "" "" "INCLUDES")
  set_property(GLOBAL PROPERTY tabulon_folder_${folder}_declared TRUE)
  set_property(GLOBAL PROPERTY tabulon_folder_${folder}_includes ${folder_INCLUDES})
endfunction()

# The formats layer: what the recorder's files are (catalog/), reading them (read/) and the
# dataset's info.json (info/) at the bottom; the output formats (csv/, edf/) on them.
tabulon_folder(catalog)
tabulon_folder(read INCLUDES catalog)
tabulon_folder(info INCLUDES read)
tabulon_folder(csv INCLUDES catalog read)
tabulon_folder(edf INCLUDES catalog read csv)

# FOLDER and every folder it may include through its declarations, into OUT; each must be one of
# the LAYER_FOLDERS that follow.
function(tabulon_folder_closure folder out)
  set(closure ${folder})
  set(queue ${folder})
  while(queue)
    list(POP_FRONT queue current)
    get_property(declared GLOBAL PROPERTY tabulon_folder_${current}_declared)
    if(NOT declared)
      message(FATAL_ERROR "src/${current}/ has no tabulon_folder() in cmake/layers.cmake: declare the folders it may include")
    endif()
    get_property(includes GLOBAL PROPERTY tabulon_folder_${current}_includes)
    foreach(next IN LISTS includes)
      if(NOT next IN_LIST ARGN)
        message(FATAL_ERROR "cmake/layers.cmake: src/${current}/ may include src/${next}/, which is no folder of its layer (${ARGN})")
      endif()
      if(NOT next IN_LIST closure)
        list(APPEND closure ${next})
        list(APPEND queue ${next})
      endif()
    endforeach()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# Makes ROOT a directory holding a link to src/FOLDER for each FOLDER (and nothing else); sets
# LINKED to FALSE where the system makes no links.
function(tabulon_include_root root linked)
  file(MAKE_DIRECTORY ${root})
  file(GLOB stale LIST_DIRECTORIES TRUE ${root}/*)
  foreach(entry IN LISTS stale)
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    endif()
  endforeach()
  set(made TRUE)
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} RESULT failed SYMBOLIC)
    if(failed)
      set(made FALSE)
    endif()
  endforeach()
  set(${linked} ${made} PARENT_SCOPE)
endfunction()

# tabulon_layer(NAME FOLDERS folder... [BELOW library] SOURCES source...): one layer of the core
# as a static library. Its users, and the layers above through them, see every folder of it; its
# own sources each see their folder's root, and the layers below through BELOW. Each source lies
# in one of the FOLDERS (src/FOLDER/...).
function(tabulon_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "BELOW" "FOLDERS;SOURCES")
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  tabulon_include_root(${root} linked ${layer_FOLDERS})
  add_library(${name} STATIC ${layer_SOURCES})
  list(LENGTH layer_FOLDERS folder_count)
  if(NOT linked)
    # Where no link can be made (Windows without the right to make them) the layers are not
    # kept apart by the build; every other build still refuses an include that points up.
    message(STATUS "${name}: no links in ${root}; the layers' includes are not checked in this build")
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  elseif(folder_count EQUAL 1)
    target_include_directories(${name} PUBLIC ${root})
  else()
    target_include_directories(${name} INTERFACE ${root})
  endif()

  foreach(source IN LISTS layer_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR}/src ${path})
    string(REGEX REPLACE "/.*" "" folder "${path}")
    if(NOT folder IN_LIST layer_FOLDERS OR folder STREQUAL path)
      message(FATAL_ERROR "${name}: ${source} lies in none of its folders (${layer_FOLDERS})")
    endif()
    list(APPEND sources_of_${folder} ${source})
  endforeach()

  # What each folder's sources may include, kept for the layers above and for the probes
  # (tabulon_layer_tests).
  set(below_folders)
  if(layer_BELOW)
    get_property(below_folders GLOBAL PROPERTY tabulon_layer_${layer_BELOW}_folders)
  endif()
  set_property(GLOBAL PROPERTY tabulon_layer_${name}_folders ${layer_FOLDERS} ${below_folders})
  foreach(folder IN LISTS layer_FOLDERS)
    set(folder_root ${root})
    set(allowed ${folder})
    if(folder_count GREATER 1)
      tabulon_folder_closure(${folder} allowed ${layer_FOLDERS})
      foreach(included IN LISTS allowed)
        if(NOT included STREQUAL folder)
          tabulon_folder_closure(${included} back ${layer_FOLDERS})
          if(folder IN_LIST back)
            message(FATAL_ERROR "cmake/layers.cmake: src/${folder}/ and src/${included}/ may include each other")
          endif()
        endif()
      endforeach()
      set(folder_root ${PROJECT_BINARY_DIR}/layers/${name}.${folder})
      if(linked)
        tabulon_include_root(${folder_root} linked ${allowed})
      endif()
      if(NOT linked)
        set(folder_root ${PROJECT_SOURCE_DIR}/src)
      endif()
      if(sources_of_${folder})
        set_property(SOURCE ${sources_of_${folder}} APPEND PROPERTY INCLUDE_DIRECTORIES ${folder_root})
      endif()
    endif()
    list(JOIN allowed "," allowed_text)
    list(JOIN below_folders "," below_text)
    set_property(GLOBAL APPEND PROPERTY tabulon_layer_probes "${name}|${folder}|${folder_root}|${allowed_text},${below_text}")
  endforeach()
  if(NOT linked)
    set_property(GLOBAL PROPERTY tabulon_layers_unlinked TRUE)
  endif()

  if(layer_BELOW)
    target_link_libraries(${name} PUBLIC ${layer_BELOW})
  endif()
  target_link_libraries(${name} PRIVATE tabulon_warnings)
endfunction()

# One test per folder of the core, layer_includes.FOLDER: each of its headers is included from a
# probe compiled with the folder's own include paths, and so is a header of every other folder of
# src/: those it may include must be found, every other must be refused by the preprocessor as a
# file it cannot find. Where the layers are not linked apart there is nothing to test.
function(tabulon_layer_tests)
  get_property(unlinked GLOBAL PROPERTY tabulon_layers_unlinked)
  if(unlinked OR MSVC)
    return()
  endif()
  get_property(probes GLOBAL PROPERTY tabulon_layer_probes)
  foreach(probe IN LISTS probes)
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 layer)
    list(GET fields 1 folder)
    list(GET fields 2 folder_root)
    list(GET fields 3 allowed)
    add_test(NAME layer_includes.${folder}
      COMMAND ${CMAKE_COMMAND}
        "-DCOMPILER=${CMAKE_CXX_COMPILER}"
        "-DSTANDARD=${CMAKE_CXX20_STANDARD_COMPILE_OPTION}"
        "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>,|>"
        "-DROOT=${folder_root}"
        "-DSOURCES=${PROJECT_SOURCE_DIR}/src"
        "-DFOLDER=${folder}"
        "-DALLOWED=${allowed}"
        "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${folder}"
        -P ${PROJECT_SOURCE_DIR}/cmake/layer_probe.cmake)
  endforeach()
endfunction()
