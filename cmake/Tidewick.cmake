# Helpers shared by every folder: one library per subsystem, and Qt Test cases that
# ctest runs with throwaway home, config, data and cache folders. Every library is listed
# in the global property TIDEWICK_LIBRARIES, the graph cmake/Layout.cmake checks.

function(tidewick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# The headers most files read, precompiled once (cmake/pch/Common.h) for every library and
# test. Its target has only the definitions every file has, so the header is valid for each.
option(TIDEWICK_PRECOMPILED_HEADERS "Parse the common headers once for the whole build" ON)
function(tidewick_precompiled_target)
  if(NOT TIDEWICK_PRECOMPILED_HEADERS)
    return()
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pch/Common.cpp CONTENT "// The precompiled header's own object.\n")
  add_library(tidewick_pch OBJECT ${PROJECT_BINARY_DIR}/pch/Common.cpp)
  target_link_libraries(tidewick_pch PRIVATE Qt6::Core)
  target_include_directories(tidewick_pch PRIVATE $<TARGET_PROPERTY:QCoro6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
  set_target_properties(tidewick_pch PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
  tidewick_warnings(tidewick_pch)
  target_precompile_headers(tidewick_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/Common.h)
endfunction()

function(tidewick_precompiled target)
  if(TARGET tidewick_pch)
    target_precompile_headers(${target} REUSE_FROM tidewick_pch)
  endif()
endfunction()

# tidewick_library(name SOURCES ... [DEPENDS ...])
# Makes the library tidewick_<name> from the listed sources; include paths are rooted at
# src/ so code includes "model/Store.h". It is static, or shared with
# TIDEWICK_SHARED_LIBRARIES, except a library that links a view library: the QML modules
# are static plugins, which must be linked once, into the executable.
function(tidewick_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  set(type STATIC)
  if(TIDEWICK_SHARED_LIBRARIES)
    set(type SHARED)
    foreach(dependency IN LISTS ARG_DEPENDS)
      if(dependency MATCHES "^tidewick_views_")
        set(type STATIC)
      endif()
    endforeach()
  endif()
  add_library(tidewick_${name} ${type} ${ARG_SOURCES})
  target_include_directories(tidewick_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(tidewick_${name} PUBLIC ${ARG_DEPENDS})
  tidewick_warnings(tidewick_${name})
  tidewick_precompiled(tidewick_${name})
  set_property(GLOBAL APPEND PROPERTY TIDEWICK_LIBRARIES tidewick_${name})
endfunction()

# tidewick_test(name SOURCES ... [DEPENDS ...] [LABELS ...] [RESOURCE_LOCK ...] [TIMEOUT s])
function(tidewick_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPENDS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_DEPENDS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  tidewick_warnings(${name})
  tidewick_precompiled(${name})
  # A test's moc output is included by its own source; the file AUTOMOC adds is empty and
  # would only load the header.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  # A test that includes the Dovecot fixture links its code, compiled once (tests/CMakeLists.txt).
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    if(EXISTS ${path})
      file(STRINGS ${path} includes REGEX "^#include \".*DovecotFixture\\.h\"")
      if(includes OR path MATCHES "/DovecotFixture\\.h$")
        target_link_libraries(${name} PRIVATE tidewick_test_dovecot)
        break()
      endif()
    endif()
  endforeach()
  # The modules, which a test of the libraries that show or print a message loads at run
  # time, as the program does.
  foreach(dependency IN LISTS ARG_DEPENDS)
    if(dependency MATCHES "^tidewick_(system|app|selfcheck|views_.*)$")
      add_dependencies(${name} tidewick_web tidewick_paper)
      break()
    endif()
  endforeach()
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/isolated $<TARGET_FILE:${name}>)
  set(env "TIDEWICK_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "TIDEWICK_BINARY=$<TARGET_FILE:tidewick>" ${ARG_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# tidewick_views(name URI uri [SOURCES ...] [QML_FILES ...] [DEPENDS ...])
# A subsystem with views: the static library tidewick_<name> holds its C++ and the QML
# module <uri> (one .qml file per view type). The executable imports every such module
# (src/CMakeLists.txt); a Qt Quick test links tidewick_<name>_plugin and names
# <uri with "_" for ".">Plugin in Q_IMPORT_QML_PLUGIN.
function(tidewick_views name)
  cmake_parse_arguments(ARG "" "URI" "SOURCES;QML_FILES;RESOURCES;DEPENDS" ${ARGN})
  string(REPLACE "." "_" class ${ARG_URI})
  # Each module's qmldir and plugin go where its URI says under one import folder
  # (build/qml/Tidewick/Kit for Tidewick.Kit), the layout QML tooling such as qmllint
  # looks for; the program and the tests load the modules from their resources.
  string(REPLACE "." "/" module_path ${ARG_URI})
  qt_add_library(tidewick_${name} STATIC)
  qt_add_qml_module(tidewick_${name}
    URI ${ARG_URI}
    VERSION 1.0
    OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${module_path}
    RESOURCE_PREFIX /
    PLUGIN_TARGET tidewick_${name}_plugin
    CLASS_NAME ${class}Plugin
    SOURCES ${ARG_SOURCES}
    QML_FILES ${ARG_QML_FILES}
    RESOURCES ${ARG_RESOURCES})
  target_include_directories(tidewick_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(tidewick_${name} PUBLIC ${ARG_DEPENDS} Qt6::Qml Qt6::Quick)
  tidewick_warnings(tidewick_${name})
  tidewick_precompiled(tidewick_${name})
  set_property(GLOBAL APPEND PROPERTY TIDEWICK_QML_MODULES "tidewick_${name}|${class}Plugin")
  set_property(GLOBAL APPEND PROPERTY TIDEWICK_LIBRARIES tidewick_${name})
endfunction()
