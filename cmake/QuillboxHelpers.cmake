# quillbox_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI] [TIMEOUT s] [LABELS l])
# Makes one GoogleTest executable and registers its tests with CTest.
include(GoogleTest)
function(quillbox_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_GUI AND NOT QB_BUILD_GUI)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_GUI)
    list(APPEND props ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TEST_PREFIX "${T_NAME}."
                       DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# quillbox_add_library(name SOURCES ... LIBS ...): a static library of our own code, its folder's
# parent on the include path so that code includes "platform/Event.h", "common/LogManager.h".
function(quillbox_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS} Threads::Threads)
endfunction()

# quillbox_add_screenshots(NAME name SOURCES ... LIBS ...): a program that renders windows to PNG
# files in the folder given as its argument. scripts/screenshots runs every program of the build
# whose name ends with "Screenshots", so NAME must end with it. Built only with QB_BUILD_GUI.
function(quillbox_add_screenshots)
  cmake_parse_arguments(S "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QB_BUILD_GUI)
    return()
  endif()
  if(NOT S_NAME MATCHES "Screenshots$")
    message(FATAL_ERROR "screenshot program ${S_NAME}: the name must end with Screenshots")
  endif()
  add_executable(${S_NAME} ${S_SOURCES})
  target_link_libraries(${S_NAME} PRIVATE ${S_LIBS})
  target_include_directories(${S_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${S_NAME} PROPERTIES AUTOMOC ON)
endfunction()

# quillbox_add_front_end_module(name PROGRAM program SOURCES ... LIBS ...): the Qt front end of a
# program as a module lib<name>.so beside it, which the program loads only in GUI mode (its
# headless modes never map Qt). The module exports its entry and nothing else: every library it
# links is its own copy, bound inside it, so its code never uses the program's copies of the
# process-wide flags and vice versa. Building the program builds its module. QB_BUILD_GUI only.
function(quillbox_add_front_end_module name)
  cmake_parse_arguments(M "" "PROGRAM" "SOURCES;LIBS" ${ARGN})
  set(target ${name}_module)
  add_library(${target} MODULE ${M_SOURCES})
  target_link_libraries(${target} PRIVATE ${M_LIBS})
  set(exports ${PROJECT_SOURCE_DIR}/cmake/front-end-module.map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${exports})
  if(NOT QB_SANITIZE)
    # Everything resolved at link time: no symbol is left to bind to the program's.
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  get_target_property(programFolder ${M_PROGRAM} BINARY_DIR)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} LINK_DEPENDS ${exports}
                        LIBRARY_OUTPUT_DIRECTORY ${programFolder})
  add_dependencies(${M_PROGRAM} ${target})
  target_compile_definitions(${M_PROGRAM} PRIVATE
                             QB_GUI_MODULE="$<TARGET_FILE_NAME:${target}>")
endfunction()
