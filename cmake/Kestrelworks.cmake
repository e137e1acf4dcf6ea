# Build helpers shared by every module: where outputs go, warnings and sanitizers, platform
# libraries, deliverables with embedded resources, tests and benchmarks.

set(KW_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KW_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${KW_BIN_DIR})
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_RPATH "$ORIGIN")

if(KW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KW_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KW_BENCHMARKS)
  find_package(benchmark QUIET)
endif()

# Our own code builds warning-free.
# GCC 12 reports -Wrestrict falsely inside std::string at -O2 and above (its bug 105329).
function(kw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()

# The resource compiler turns a module's res/ folder into a source file (see scripts/kwrc.cpp).
add_executable(kwrc ${CMAKE_SOURCE_DIR}/scripts/kwrc.cpp)
set_target_properties(kwrc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
kw_warnings(kwrc)

# kw_resources(TARGET DIR): embeds every file DIR/<TYPE>/<NAME>.<ext> as resource TYPE/NAME,
# found at run time through the module's own handle.
function(kw_resources target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND kwrc ${out} ${dir} ${files}
    DEPENDS kwrc ${files}
    COMMENT "Embedding resources of ${target}")
  target_sources(${target} PRIVATE ${out})
endfunction()

# kw_platform_library(NAME SOURCES … [DEPS …]): libkw<NAME>.so in bin/, headers included as
# "<NAME>/Header.h" from platform/.
function(kw_platform_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(kw${name} SHARED ${A_SOURCES})
  target_include_directories(kw${name} PUBLIC ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(kw${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  kw_warnings(kw${name})
endfunction()

# kw_deliverable(NAME FILE SOURCES … [DEPS …] [RES dir]): a deliverable module named FILE in
# bin/ (WidgetKit.so, TallyHost.so, …). Symbols are hidden unless marked for export.
function(kw_deliverable name file)
  cmake_parse_arguments(A "" "RES" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  string(REGEX MATCH "\\.[^.]+$" suffix ${file})
  string(REGEX REPLACE "\\.[^.]+$" "" base ${file})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${suffix}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  kw_warnings(${name})
  if(A_RES)
    kw_resources(${name} ${A_RES})
  endif()
endfunction()

# kw_test(NAME SOURCES … [DEPS …]): a GoogleTest program whose cases CTest runs one by one; a
# test that needs settings of its own sets them itself.
function(kw_test name)
  if(NOT KW_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KW_BIN_DIR="${KW_BIN_DIR}" KW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  kw_warnings(${name})
  # Message boxes answer at once in tests, windows stay headless and sound goes to the null
  # device, whatever the developer's own settings.
  # (Through `cmake -E env`: a list of several variables does not survive as one ENVIRONMENT
  # property of discovered tests.)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;KW_MSGBOX=;KW_DISPLAY=headless;KW_INPUT=;KW_AUDIO=null")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# kw_bench(NAME SOURCES … [DEPS …]): a Google Benchmark program in bench/ (make bench).
function(kw_bench name)
  if(NOT KW_BENCHMARKS OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE KW_BIN_DIR="${KW_BIN_DIR}")
  kw_warnings(${name})
endfunction()
