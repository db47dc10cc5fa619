# Shared build settings for the project's own targets.

# Unoptimised: the tests take seconds to run but the build dominates a CI run.
if(VELLORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow -O0)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The test build links dozens of large sanitized executables: mold links them several times faster
# than the default linker. Used when installed, never required.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold VELLORA_HAVE_MOLD)
if(VELLORA_HAVE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# The libFuzzer targets of fuzz/: everything instrumented for coverage, with the same sanitizers.
# GLib calls its callbacks through cast function pointers, which clang's `function` check flags.
option(VELLORA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(VELLORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize=function
                      -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize=function)
endif()

# Warnings fail the test build, where CI sees them; a user's release or benchmark build only warns,
# since another compiler version may warn where this one does not.
option(VELLORA_WERROR "Treat compiler warnings as errors" ${VELLORA_SANITIZE})

# Warnings are errors in our own code only; third-party headers come in as system headers
# (imported targets), so their warnings never fail the build.
function(vellora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic $<$<BOOL:${VELLORA_WERROR}>:-Werror>
    -Wno-missing-field-initializers   # designated initializers leave fields at their defaults on purpose
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
  # A class with a member of a file-local type is fine in its own source, but in a batch that source
  # is an included file, which GCC takes for a header.
  if(VELLORA_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

# vellora_test(NAME name [TIMEOUT seconds] [SHARDS n] SOURCES a.cpp ... LIBS lib ... [ENV VAR=value ...])
# One test binary, registered with CTest as one test; sanitizer options come from the environment
# set in the test properties. GTK draws without GL in tests: Mesa's software driver, unloaded at
# exit, leaves an allocation the leak checker cannot attribute or suppress.
function(vellora_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT VELLORA_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  vellora_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(environment "GDK_DEBUG=gl-disable;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;VELLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
  if(NOT T_SHARDS)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
    return()
  endif()
  # A long binary as SHARDS CTest tests (GoogleTest's sharding), which `ctest -j` runs side by side,
  # each within TIMEOUT.
  math(EXPR last "${T_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${T_NAME}_${shard} COMMAND ${T_NAME} --gtest_color=no)
    set_tests_properties(${T_NAME}_${shard} PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# Build speed: sources compiled in batches, and the heavy headers parsed once per target.
option(VELLORA_UNITY_BUILD "Compile each target's sources in batches" ON)
option(VELLORA_PCH "Precompile the heavy system, third-party and toolkit headers" ON)
set(CMAKE_UNITY_BUILD ${VELLORA_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# Every target in `dir` and the folders below it.
function(_vellora_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _vellora_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The targets `target` links, directly or through other targets' public links.
function(_vellora_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UNKNOWN_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links ilinks)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l AND TARGET ${l})
        list(APPEND queue ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Imported targets in `targets` that put compile options or definitions on their users: they decide,
# with the position-independence flag, whether one target's precompiled header is valid for another.
function(_vellora_flag_sources targets out)
  set(found "")
  foreach(t IN LISTS targets)
    get_target_property(imported ${t} IMPORTED)
    if(NOT imported)
      continue()
    endif()
    get_target_property(opts ${t} INTERFACE_COMPILE_OPTIONS)
    get_target_property(defs ${t} INTERFACE_COMPILE_DEFINITIONS)
    if(opts OR defs)
      list(APPEND found ${t})
    endif()
  endforeach()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Precompiled headers for every C++ target of the project, chosen by what the target links. Targets
# needing the same headers and flags share one, written by a small owner target compiling an empty
# source: an owner carries no definitions of its own, since GCC refuses a precompiled header made
# with a macro its user lacks. Writing one costs about a parse and 70-170 MB of disk.
function(vellora_precompile_headers)
  if(NOT VELLORA_PCH)
    return()
  endif()
  set(empty "${PROJECT_BINARY_DIR}/vellora_pch.cpp")
  file(CONFIGURE OUTPUT ${empty} CONTENT "// The source of a precompiled header's owner target.\n")
  _vellora_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(owners "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
      continue()
    endif()
    _vellora_link_closure(${t} closure)
    set(headers <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <set>
      <string> <string_view> <unordered_map> <utility> <variant> <vector>)
    set(providers "")
    if("nlohmann_json::nlohmann_json" IN_LIST closure)
      list(APPEND headers <nlohmann/json.hpp>)
      list(APPEND providers nlohmann_json::nlohmann_json)
    endif()
    if("PkgConfig::GLIB" IN_LIST closure)
      list(APPEND headers <glib.h>)
      list(APPEND providers PkgConfig::GLIB)
    endif()
    if("GTest::gtest" IN_LIST closure)
      list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
      list(APPEND providers GTest::gtest GTest::gmock)
    endif()
    # Headers in a precompiled header count as system headers, whose warnings are hidden: the
    # toolkit's own targets parse its headers themselves, so its warnings still fail the build.
    if(NOT t MATCHES "^toolkit_")
      if("toolkit_widgets" IN_LIST closure)
        list(APPEND headers "${PROJECT_SOURCE_DIR}/toolkit/widgets/basic.h")
        list(APPEND providers toolkit_widgets)
      endif()
      if("toolkit_testing" IN_LIST closure)
        list(APPEND headers "${PROJECT_SOURCE_DIR}/toolkit/testing/widget_tester.h")
        list(APPEND providers toolkit_testing)
      endif()
    endif()
    _vellora_flag_sources("${closure}" flagged)
    get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
    set(pie OFF)
    if(type STREQUAL "EXECUTABLE" AND pic)
      set(pie ON)
    endif()
    string(SHA1 key "${headers}|${flagged}|${pic}|${pie}")
    string(SUBSTRING ${key} 0 10 key)
    set(owner vellora_pch_${key})
    if(NOT owner IN_LIST owners)
      list(APPEND owners ${owner})
      add_library(${owner} OBJECT EXCLUDE_FROM_ALL ${empty})
      vellora_warnings(${owner})
      target_link_libraries(${owner} PRIVATE ${providers} ${flagged})
      if(pie)
        # An object library is compiled as for a shared library; an executable's units are not.
        set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(${owner} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
      else()
        set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ${pic})
      endif()
      target_precompile_headers(${owner} PRIVATE ${headers})
    endif()
    target_precompile_headers(${t} REUSE_FROM ${owner})
  endforeach()
endfunction()
