# Type libraries: kw_type_library(TARGET IDL OUT_HEADER [NAMESPACE ns]) generates OUT_HEADER (a
# path such as "tallyhost/TallyHost_TLB.h") from the IDL with kwtlb at build time, under the
# target's generated include folder, which is added to the target's include path. The IDL stays
# the one source of truth; the same IDL may feed several targets (a server and its clients).
function(kw_type_library target idl header)
  cmake_parse_arguments(A "" "NAMESPACE" "" ${ARGN})
  get_filename_component(idl_abs ${idl} ABSOLUTE)
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_tlb)
  set(out ${gen_dir}/${header})
  get_filename_component(out_dir ${out} DIRECTORY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND $<TARGET_FILE:kwtlb> ${idl_abs} ${out} ${A_NAMESPACE}
    DEPENDS kwtlb ${idl_abs}
    COMMENT "Generating ${header} from ${idl}")
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${gen_dir}>)
  kw_is_test_folder(isTest)
  if(NOT isTest)
    get_filename_component(header_dir ${header} DIRECTORY)
    install(FILES ${out} DESTINATION ${KW_INSTALL_INCLUDEDIR}/${header_dir})
  endif()
endfunction()

# kw_python_test_env(VAR): the environment (a list of NAME=VALUE) a Python client of our
# libraries runs in: the shared test helpers on PYTHONPATH and, in the sanitized build, the
# sanitizer runtimes preloaded into python.
function(kw_python_test_env var)
  set(env ${KW_TESTING_PYTHONPATH})
  if(KW_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND env "LD_PRELOAD=${asan}:${ubsan}" "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set(${var} ${env} PARENT_SCOPE)
endfunction()

# kw_python_com_test(NAME SCRIPT [ARGS …]): a test that runs a Python client of the COM binary
# standard (ctypes only) with the bin folder as its first argument, in kw_python_test_env.
function(kw_python_com_test name script)
  if(NOT KW_TESTS)
    return()
  endif()
  kw_python_test_env(env)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ${env} KW_DISPLAY=headless KW_AUDIO=null KW_INPUT= KW_MSGBOX=
            python3 ${script} ${KW_BIN_DIR} ${ARGN})
endfunction()
