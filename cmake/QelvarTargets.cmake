# Helpers that give every target of the project the same settings.

function(qelvar_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 optimises `"literal" + std::string` into a copy it then calls overlapping
    # (GCC bugs 105329 and 105651): every such line of valid code warns in optimised builds.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(QELVAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QELVAR_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a unity file each .cpp is an included file, so GCC takes the file-local
    # types that a .cpp's own classes (and coroutine frames) hold for a header's.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(QELVAR_SANITIZE)
    # The sanitizers' instrumentation makes g++ 12 report uninitialized values that
    # are not (inside std::regex and std::function, for example).
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer
                                            -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(QELVAR_TSAN)
    target_compile_options(${target} PUBLIC -fsanitize=thread)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  if(QELVAR_FUZZ)
    # Coverage for the fuzzer in every library; only the fuzz programs link its main.
    target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined
                                            -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

# Precompiled headers: the heavy, stable headers most files read, parsed once per
# flag set instead of once per file. GCC takes a precompiled header only from a
# compile with the same flags, so each set has its own: one for libraries,
# programs and benchmarks, one for tests (GoogleTest's definitions and header on
# top). Every target reuses the header of its set. Measured, not guessed: adding
# nlohmann-json (read by a tenth of the files) or gmock (five) made the whole
# build slower, as every file then loads the larger header.
set(QELVAR_PCH_HEADERS
  <algorithm> <chrono> <cmath> <cstdint> <filesystem> <functional> <map> <memory> <optional>
  <random> <set> <sstream> <string> <string_view> <unordered_map> <utility> <vector>)
set(QELVAR_TEST_PCH_HEADERS ${QELVAR_PCH_HEADERS} <gtest/gtest.h>)

function(qelvar_add_pch_target name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  qelvar_target_defaults(${name})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # A header without the build's timestamp can come from ccache's cache.
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

if(QELVAR_PCH)
  qelvar_add_pch_target(qelvar_pch HEADERS ${QELVAR_PCH_HEADERS})
  if(QELVAR_BUILD_TESTS)
    qelvar_add_pch_target(qelvar_test_pch HEADERS ${QELVAR_TEST_PCH_HEADERS} LIBS GTest::gtest GTest::gmock)
  endif()
endif()

# qelvar_use_pch(<target> <pch target>)
function(qelvar_use_pch target pch)
  if(QELVAR_PCH)
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
endfunction()

# qelvar_add_library(<layer path> [DEPENDS targets...] [LIBS imported targets...])
# One library per src/ folder: src/platform/core becomes qelvar_platform_core,
# with the alias qelvar::platform_core. Headers are included as "platform/core/x.h".
function(qelvar_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  string(REPLACE "/" "_" target_suffix ${name})
  set(target qelvar_${target_suffix})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A folder of headers only (templates) is an interface library.
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(qelvar::${target_suffix} ALIAS ${target})
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" dep_suffix ${dep})
    target_link_libraries(${target} ${scope} qelvar_${dep_suffix})
  endforeach()
  target_link_libraries(${target} ${scope} ${ARG_LIBS})
  if(sources)
    qelvar_target_defaults(${target})
    qelvar_use_pch(${target} qelvar_pch)
  else()
    target_compile_features(${target} INTERFACE cxx_std_20)
  endif()
endfunction()

# qelvar_add_test(<name> LABEL <label> SOURCES files... [DEPENDS layers...] [LIBS targets...] [ONE_PROCESS])
# ONE_PROCESS: one CTest test runs every case in one process, for cases that
# share something costly to start (a throwaway PostgreSQL cluster).
function(qelvar_add_test name)
  cmake_parse_arguments(ARG "ONE_PROCESS" "LABEL" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" dep_suffix ${dep})
    target_link_libraries(${name} PRIVATE qelvar_${dep_suffix})
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qelvar::test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QELVAR_CONTENT_DIR="${QELVAR_CONTENT_DIR}"
    QELVAR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  qelvar_target_defaults(${name})
  qelvar_use_pch(${name} qelvar_test_pch)
  if(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600)
    return()
  endif()
  include(GoogleTest)
  # Names come from each suite's name generator, never from parameter bytes.
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES LABELS ${ARG_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()

# qelvar_add_program(<name> SOURCES files... [DEPENDS layers...] [LIBS targets...])
function(qelvar_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" dep_suffix ${dep})
    target_link_libraries(${name} PRIVATE qelvar_${dep_suffix})
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE QELVAR_CONTENT_DIR="${QELVAR_CONTENT_DIR}")
  qelvar_target_defaults(${name})
  qelvar_use_pch(${name} qelvar_pch)
endfunction()

# qelvar_add_bench(<name> SOURCES files... [DEPENDS layers...] [LIBS targets...])
function(qelvar_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" dep_suffix ${dep})
    target_link_libraries(${name} PRIVATE qelvar_${dep_suffix})
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE QELVAR_CONTENT_DIR="${QELVAR_CONTENT_DIR}")
  qelvar_target_defaults(${name})
  qelvar_use_pch(${name} qelvar_pch)
endfunction()
