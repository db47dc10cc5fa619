# Shared build settings for the project's own targets.

# Unoptimised: the tests take seconds to run but the build dominates a CI run.
if(VELLORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O0)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings are errors in our own code only; third-party headers come in as system headers
# (imported targets), so their warnings never fail the build.
function(vellora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers   # designated initializers leave fields at their defaults on purpose
    # GCC 12 at -O3 reports overlaps inside std::string's own copies that cannot happen.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-Wno-error=restrict>
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
endfunction()

# vellora_test(NAME name SOURCES a.cpp ... LIBS lib ...)
# One test binary, registered with CTest as one test; sanitizer options come from the environment
# set in the test properties. GTK draws without GL in tests: Mesa's software driver, unloaded at
# exit, leaves an allocation the leak checker cannot attribute or suppress.
function(vellora_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT VELLORA_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  vellora_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "GDK_DEBUG=gl-disable;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;VELLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
endfunction()
