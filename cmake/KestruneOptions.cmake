# Compiler flags shared by every target of the project.
add_library(kestrune_warnings INTERFACE)
target_compile_options(kestrune_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KESTRUNE_WERROR)
  target_compile_options(kestrune_warnings INTERFACE -Werror)
endif()

if(KESTRUNE_SANITIZE)
  add_compile_options(-fsanitize=${KESTRUNE_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KESTRUNE_SANITIZE})
  if(KESTRUNE_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# The sanitizer runtime options of every test, in one place: ctest hands them to each test, so CI
# and a developer running ctest by hand see the same results. Leak detection stays on and exact;
# the only suppression is for allocations made by shared-library constructors (see the file).
set(KESTRUNE_TEST_ENVIRONMENT "")
if(KESTRUNE_SANITIZE)
  set(lsan_suppressions "${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp")
  list(APPEND KESTRUNE_TEST_ENVIRONMENT
       "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0"
       "LSAN_OPTIONS=suppressions=${lsan_suppressions}:fast_unwind_on_malloc=0:print_suppressions=1"
       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
       "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
       # GLib's slice allocator keeps freed and leaked blocks alike inside its own slabs, where
       # no sanitizer sees them: a GstBuffer we forget to unref is only reported with plain malloc.
       "G_SLICE=always-malloc" "G_DEBUG=gc-friendly")
endif()

# kestrune_test_environment(NAME) gives test NAME the sanitizer options above.
function(kestrune_test_environment name)
  if(KESTRUNE_TEST_ENVIRONMENT)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${KESTRUNE_TEST_ENVIRONMENT})
  endif()
endfunction()

if(KESTRUNE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTRUNE_FUZZ needs clang (CXX=clang++-14)")
  endif()
  # Every object carries coverage so the fuzzers see inside the libraries too.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# kestrune_add_fuzzer(NAME SOURCE LIBS...) builds a libFuzzer target and registers it with ctest
# under the "fuzz" label, run for KESTRUNE_FUZZ_SECONDS. Does nothing unless KESTRUNE_FUZZ is on.
function(kestrune_add_fuzzer name source)
  if(NOT KESTRUNE_FUZZ)
    return()
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN} kestrune_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus "${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus")
  file(MAKE_DIRECTORY "${corpus}")
  set(seeds "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  if(EXISTS "${seeds}")
    set(seed_arg "${seeds}")
  else()
    set(seed_arg "")
  endif()
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${KESTRUNE_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   "${corpus}" ${seed_arg})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  kestrune_test_environment(${name})
endfunction()

# kestrune_add_test(NAME LABEL SOURCES... LIBS ...) builds one GoogleTest binary and registers it.
function(kestrune_add_test name label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                        kestrune_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${label}" TIMEOUT 300)
  kestrune_test_environment(${name})
endfunction()
