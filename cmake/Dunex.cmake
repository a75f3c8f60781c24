# Helpers shared by every folder's CMakeLists.txt.

# Adds every folder below this one that has a CMakeLists.txt.
function(dunex_add_all_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# The sources of one folder (not its sub-folders): every .cpp and .c file.
function(dunex_folder_sources out)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# One static library per folder, from all its sources; its headers are included as "folder/file.h"
# from the project root.
function(dunex_folder_library name)
  dunex_folder_sources(srcs)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A folder of the game program (platform, port, game/...): its objects go into the one game
# library, dunex_game_libs, so calls between the folders need no link order.
function(dunex_game_folder name)
  dunex_folder_sources(srcs)
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(dunex_game_libs PUBLIC ${name})
endfunction()

# One GoogleTest program per test folder, from all its sources.
# DUNEX_TEST_PROPERTIES, set in the calling folder, adds test properties (name value pairs).
# DUNEX_OPTIMISED_TESTS, set in the calling folder, is a GoogleTest filter ("Suite.*:Other.Test") of
# the program's tests that play the game whole (races, captured sessions, live windows): they get
# the label `optimised`, which tools/test runs in the optimised play build only (a sanitised whole
# race takes minutes), and the program is built there by the target `dunex_optimised_tests`.
function(dunex_folder_tests name)
  dunex_folder_sources(srcs)
  if(NOT srcs)
    return()  # a test folder waiting for its first test
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  # Programs that tests start run headless even where a display is there, unless a test asks.
  set(properties ENVIRONMENT "DUNEX_BIN_DIR=${CMAKE_BINARY_DIR}/bin" ENVIRONMENT_MODIFICATION "DUNEX_DRIVER=set:headless"
                 ${DUNEX_TEST_PROPERTIES})
  if(NOT DUNEX_OPTIMISED_TESTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${DUNEX_OPTIMISED_TESTS}" PROPERTIES ${properties})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${DUNEX_OPTIMISED_TESTS}"
                       PROPERTIES ${properties} LABELS optimised)
  add_dependencies(dunex_optimised_tests ${name})
endfunction()

# Link options of a loadable module: references inside it bind to its own definitions, and every
# symbol it uses must be defined (so a missing one fails the link, not the load). A clang build
# with sanitizers leaves the sanitizer run-time to the program that loads the module, so there the
# module's sanitizer symbols stay undefined until it is loaded.
function(dunex_module_link_options name)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
  if(NOT (DUNEX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A rasteriser back-end from the calling folder's sources: `<name>_core`, the static library that
# tests link directly, and the loadable module `<name>.so` that holds all of it and exports only
# the interface. LIBRARIES are linked by the core; DEPENDS are targets the module loads by name at
# run time, so they are built with it.
function(dunex_backend name)
  cmake_parse_arguments(arg "" "" "LIBRARIES;DEPENDS" ${ARGN})
  dunex_folder_sources(srcs)
  add_library(${name}_core STATIC ${srcs})
  target_include_directories(${name}_core PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name}_core PUBLIC DUNEX_BACKEND_LIBRARY)
  target_link_libraries(${name}_core PUBLIC backends_common ${arg_LIBRARIES})
  set_target_properties(${name}_core PROPERTIES CXX_VISIBILITY_PRESET hidden)
  # The module has no source of its own; the empty file is written only when it is missing or
  # different, so a configure does not make the module build again.
  set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_module.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "")
  add_library(${name} MODULE ${empty})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_core>" backends_common)
  dunex_module_link_options(${name})
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
endfunction()

# A run-time library substitute of a 3D device (glide2x.so, sgl.so), built from one source over the
# shared OpenGL layer. `hidden` names an export left out of a variant, so tests see the binding
# of a library that lacks it fail; "" gives the whole library.
function(dunex_device_library name source hidden)
  add_library(${name} MODULE ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE dunex_gl)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  dunex_module_link_options(${name})
  if(hidden)
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    file(CONFIGURE OUTPUT ${map} CONTENT "{ local: ${hidden}; };\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  endif()
endfunction()
