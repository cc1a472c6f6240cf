# The include folder of a library: <build>/include/<name>, holding one link, named by the
# library's source folder, to that folder. A library is compiled against its own include folder
# and those of what it links, and nothing else: an include of a layer that it does not link, or
# links only PRIVATE through another library, does not compile. Tests, tools and benchmarks see
# the whole tree.
function(kelvo_include_root name scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${name} ${scope} ${root})
endfunction()

# KELVO_UNITY compiles the sources of each library and test program eight to a unit (scripts/test):
# under the sanitizers most of a source's time went into the inline code of the headers it shares
# with its neighbours (the standard library's, GoogleTest's, our own), compiled and instrumented
# again for every source. The sources of one folder then share a unit, so a helper of the same name
# in two of them does not compile: such helpers live in a shared header. A class in an anonymous
# namespace is then declared in an included file, which is what -Wsubobject-linkage warns of; that
# file is not a header, so the warning says nothing here.
option(KELVO_UNITY "Compile the sources of each library and test program several to a unit" OFF)
function(kelvo_unity target)
  if(KELVO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Each source folder is one library made of every .cpp in it and its subfolders, so that adding
# a file never needs a CMakeLists edit. DEPS are what its headers expose to its users;
# PRIVATE_DEPS only its sources use. Every library it includes a header of is named here.
function(kelvo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    kelvo_unity(${name})
    kelvo_include_root(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} kelvo_settings)
  else()
    add_library(${name} INTERFACE)
    kelvo_include_root(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test program per tests/ folder, every .cpp in it, each of its test suites registered with
# CTest as one test (cmake/ListTestSuites.cmake lists them after each link). The time-out is
# for a whole suite on a loaded two-core machine under the sanitizers.
set(KELVO_LIST_TEST_SUITES ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)
function(kelvo_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  kelvo_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kelvo_test_support GTest::gtest GTest::gmock kelvo_settings)
  string(REGEX REPLACE "^kelvo_tests_" "" prefix ${name})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(
    TARGET ${name} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D TEST_NAME_PREFIX=${prefix}
            -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D TEST_TIMEOUT=600 -D CTEST_FILE=${ctest_file}
            -P ${KELVO_LIST_TEST_SUITES}
    VERBATIM)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
endfunction()
