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

if(KW_TSAN)
  if(KW_SANITIZE)
    message(FATAL_ERROR "KW_TSAN and KW_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The fuzz tree: every library built with libFuzzer's coverage and ASan/UBSan, every fuzz target
# linked with libFuzzer's main. Only clang has libFuzzer.
if(KW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KW_FUZZ needs clang (cmake -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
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
  # -Wshadow and -Wlogical-op as GCC words them (a name that hides an outer one; a condition
  # that tests the same thing twice); the fuzz tree's clang has its own notion of both.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow -Wlogical-op>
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

# ---- Installation: `cmake --install build --prefix P` ------------------------------------
# Every platform library and deliverable is installed into P/lib and exported as the imported
# target Kestrelworks::<NAME> (Kestrelworks::rtl … Kestrelworks::WidgetKit) through
# P/lib/cmake/Kestrelworks/KestrelworksConfig.cmake, with a pkg-config file
# P/lib/pkgconfig/kestrelworks-<NAME>.pc beside; headers go to P/include/kestrelworks as they are
# included in the tree ("rtl/AnsiString.h", "widgetkit/Odometro.h"). Installed modules find the
# platform libraries through RUNPATH $ORIGIN (P/lib) and $ORIGIN/../lib (a module copied into a
# folder beside P/lib), plus P/lib as an absolute path when the prefix given at configure time
# (-DCMAKE_INSTALL_PREFIX) is not a system one (/usr/local, /usr), so that a copy anywhere still
# finds them. Hosts go to P/bin.
# Modules built for tests (folders named tests/) are not installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(KW_PACKAGE_VERSION 1.0)
set(KW_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kestrelworks)
set(KW_INSTALL_RPATH "$ORIGIN" "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  list(APPEND KW_INSTALL_RPATH ${CMAKE_INSTALL_FULL_LIBDIR})
endif()

# kw_install_rpath(TARGET RPATH…): the target's RUNPATH, the same in the build tree (where
# every module and library lies in bin/, so $ORIGIN finds them) and installed. Building with it
# spares the install step CMake's in-place rewrite, which pads the build tree's RUNPATH with
# empty entries that the loader reads as the current directory.
function(kw_install_rpath target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${ARGN}" BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# True (in ${out}) for a folder of tests, whose modules stay in the build tree.
function(kw_is_test_folder out)
  string(REGEX MATCH "/tests(/|$)" hit "${CMAKE_CURRENT_SOURCE_DIR}")
  set(${out} ${hit} PARENT_SCOPE)
endfunction()

# kw_install_library(TARGET EXPORT_NAME DEPS): installs the library, its folder's headers and
# its pkg-config file, and exports it as Kestrelworks::EXPORT_NAME.
function(kw_install_library target exportName deps)
  kw_is_test_folder(isTest)
  if(isTest)
    return()
  endif()
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exportName})
  kw_install_rpath(${target} ${KW_INSTALL_RPATH})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${KW_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} INTERFACE cxx_std_20)
  if(KW_SANITIZE)
    # Sanitized libraries need the sanitizer runtimes in whatever links them.
    target_link_options(${target} INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  endif()
  install(TARGETS ${target} EXPORT KestrelworksTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^platform/" "" folder "${folder}")
  file(GLOB_RECURSE headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    if(NOT header MATCHES "^(tests|bench|res|tools)/")
      get_filename_component(sub ${header} DIRECTORY)
      install(FILES ${header} DESTINATION ${KW_INSTALL_INCLUDEDIR}/${folder}/${sub})
    endif()
  endforeach()

  # pkg-config: the Kestrelworks libraries it needs by name, the others as plain flags.
  set(requires "")
  set(libs "")
  foreach(dep IN LISTS deps)
    if(dep MATCHES "^kw(.+)$")
      string(APPEND requires " kestrelworks-${CMAKE_MATCH_1}")
    elseif(NOT dep MATCHES "::")
      string(APPEND libs " -l${dep}")
    endif()
  endforeach()
  get_target_property(prefix ${target} PREFIX)
  if(prefix STREQUAL "")
    set(link "-l:$<TARGET_FILE_NAME:${target}>")  # WidgetKit.so: no lib prefix
  else()
    set(link "-l$<TARGET_FILE_BASE_NAME:${target}>")
  endif()
  set(sanitize "")
  if(KW_SANITIZE)
    set(sanitize " -fsanitize=address,undefined")
  endif()
  set(pc ${CMAKE_BINARY_DIR}/pkgconfig/kestrelworks-${exportName}.pc)
  file(GENERATE OUTPUT ${pc} CONTENT
"prefix=\${pcfiledir}/../..
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${KW_INSTALL_INCLUDEDIR}

Name: kestrelworks-${exportName}
Description: Kestrelworks ${exportName}
Version: ${KW_PACKAGE_VERSION}
Requires:${requires}
Cflags: -std=c++20 -I\${includedir}
Libs: -L\${libdir} ${link}${libs}${sanitize}
")
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# kw_install_host(TARGET): a command-line program of the project. It follows the tools'
# conventions (hosts/common/ToolOptions.h: --help, --version, usage errors), gets its manual
# page from its --help text (man/TARGET.1 in the build tree), and is installed into P/bin with
# the page in P/share/man/man1, finding the libraries in P/lib ($ORIGIN/../lib) as it finds
# them in bin/ in the build tree ($ORIGIN).
function(kw_install_host target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/hosts/common)
  target_compile_definitions(${target} PRIVATE KW_VERSION="${KW_PACKAGE_VERSION}")
  kw_install_rpath(${target} ${KW_INSTALL_RPATH})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 KW_DISPLAY=headless
            ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target} -DVERSION=${KW_PACKAGE_VERSION}
            -DOUT=${page} -P ${CMAKE_SOURCE_DIR}/scripts/help2man.cmake
    VERBATIM)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# The export set is written at generation time, so it can be declared before its targets.
install(EXPORT KestrelworksTargets NAMESPACE Kestrelworks::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrelworks FILE KestrelworksTargets.cmake)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KestrelworksConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KestrelworksConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrelworks)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KestrelworksConfigVersion.cmake
  VERSION ${KW_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KestrelworksConfig.cmake ${CMAKE_BINARY_DIR}/KestrelworksConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrelworks)

# kw_platform_library(NAME SOURCES … [DEPS …]): libkw<NAME>.so in bin/, headers included as
# "<NAME>/Header.h" from platform/.
function(kw_platform_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(kw${name} SHARED ${A_SOURCES})
  target_include_directories(kw${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/platform>)
  target_link_libraries(kw${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  kw_warnings(kw${name})
  kw_install_library(kw${name} ${name} "${A_DEPS}")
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
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  kw_warnings(${name})
  if(A_RES)
    kw_resources(${name} ${A_RES})
  endif()
  kw_install_library(${name} ${name} "${A_DEPS}")
endfunction()

# kw_add_tests(): the module's tests/ folder, when tests are built at all (-DKW_TESTS=OFF leaves
# the test programs, their helper modules and their settings out).
macro(kw_add_tests)
  if(KW_TESTS)
    add_subdirectory(tests)
  endif()
endmacro()

# kw_test(NAME [SERIAL] SOURCES … [DEPS …]): a GoogleTest program whose cases CTest runs one by
# one (SERIAL: each alone); a test that needs settings of its own sets them itself.
function(kw_test name)
  if(NOT KW_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "SERIAL" "" "SOURCES;DEPS" ${ARGN})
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
  # Each case is labelled with its program's name, so that `ctest -L` picks programs
  # (make test-tsan).
  if(A_SERIAL)
    # Tests that time a real display's events run alone, not beside a loaded machine's others.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE LABELS ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  endif()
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

# kw_add_fuzz(): the module's fuzz/ folder: its libFuzzer targets in the fuzz tree, their replay
# tests in a tree with tests.
macro(kw_add_fuzz)
  if(KW_FUZZ OR KW_TESTS)
    add_subdirectory(fuzz)
  endif()
endmacro()

# kw_fuzz(NAME SOURCES … [DEPS …] [SEEDS file-or-glob …] [MAX_LEN n]): a libFuzzer target in
# fuzz/ of the build tree. Its seed corpus is the folder corpus/NAME beside its sources (inputs
# written for it, and inputs that once found a fault) plus the SEEDS files of the tests, copied
# to fuzz/seeds/NAME. scripts/fuzz.sh runs every target listed in fuzz/targets.txt.
# In a tree with tests but without libFuzzer the same sources make the test NAME_replay, which
# runs the target once over each of those inputs (testing/FuzzReplay.cpp).
function(kw_fuzz name)
  if(NOT KW_FUZZ AND NOT KW_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "MAX_LEN" "SOURCES;DEPS;SEEDS" ${ARGN})
  set(seeds ${CMAKE_BINARY_DIR}/fuzz/seeds/${name})
  file(REMOVE_RECURSE ${seeds})
  file(MAKE_DIRECTORY ${seeds})
  foreach(pattern IN LISTS A_SEEDS)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${pattern})
    file(COPY ${files} DESTINATION ${seeds})
  endforeach()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT EXISTS ${corpus})
    set(corpus "")
  endif()
  if(NOT KW_FUZZ)
    add_executable(${name}_replay ${A_SOURCES} ${CMAKE_SOURCE_DIR}/testing/FuzzReplay.cpp)
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name}_replay PRIVATE ${A_DEPS})
    kw_warnings(${name}_replay)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${seeds} ${corpus})
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
    BUILD_RPATH "${KW_BIN_DIR}")
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  kw_warnings(${name})
  if(NOT A_MAX_LEN)
    set(A_MAX_LEN 65536)
  endif()
  set_property(GLOBAL APPEND PROPERTY KW_FUZZ_TARGETS "${name} ${A_MAX_LEN} ${seeds} ${corpus}")
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()

# Writes fuzz/targets.txt of the fuzz tree: one line per target, "NAME MAX_LEN SEED_DIR…", once
# every folder has declared its targets (at the end of the top folder's CMakeLists.txt).
if(KW_FUZZ)
  cmake_language(DEFER CALL kw_fuzz_manifest)
endif()
function(kw_fuzz_manifest)
  if(NOT KW_FUZZ)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY KW_FUZZ_TARGETS)
  list(JOIN targets "\n" lines)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${lines}\n")
endfunction()
