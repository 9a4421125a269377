# One INTERFACE target that every Telvane target links: language level, warnings, Qt macros.
add_library(telvane_options INTERFACE)
target_compile_features(telvane_options INTERFACE cxx_std_20)
# Warnings are chosen by compiler; -Werror is an option that the presets and CI turn on, so a
# newer compiler with new warnings still builds the project by hand.
option(TELVANE_WERROR "Treat warnings as errors" OFF)
target_compile_options(telvane_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
  -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(telvane_options INTERFACE -fcoroutines)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Designated initialisers that leave fields at their defaults are how states are written.
  target_compile_options(telvane_options INTERFACE -Wno-missing-designated-field-initializers
    -Wno-unknown-warning-option)
endif()
# ccache with precompiled headers (cmake/TelvanePch.cmake): GCC must name the header in its
# preprocessed output, Clang must not stamp the time into it.
if(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(telvane_options INTERFACE -fpch-preprocess)
elseif(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(telvane_options INTERFACE "SHELL:-Xclang -fno-pch-timestamp")
endif()
if(TELVANE_WERROR)
  target_compile_options(telvane_options INTERFACE -Werror)
endif()
target_compile_definitions(telvane_options INTERFACE
  QT_NO_KEYWORDS
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_UP_TO=0x060400
  TELVANE_VERSION_TEXT="${TELVANE_VERSION_TEXT}")
# mold links the ~70 test programs several times faster than GNU ld.
find_program(TELVANE_MOLD mold)
if(TELVANE_MOLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_options(telvane_options INTERFACE -fuse-ld=mold)
endif()
if(TELVANE_SANITIZE)
  target_compile_options(telvane_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(telvane_options INTERFACE -fsanitize=address,undefined)
endif()


# Unity builds: a target's units are compiled in batches, each batch one compiler run of a
# generated file that includes them. Most of a unit's time goes to what every unit repeats
# (loading the headers, instantiating the same JSON, coroutine and Qt templates and generating
# their code); a batch does it once (docs/PERFORMANCE.md, "Test command"). CMake's own
# UNITY_BUILD writes absolute paths into its batch files, so a checkout in another folder would
# miss every batch in ccache; these batch files name their units relative to themselves. Off
# for a quick edit-compile loop on one file: -DTELVANE_UNITY=OFF.
option(TELVANE_UNITY "Compile the libraries' and tests' units in batches (unity build)" ON)
set(TELVANE_UNITY_BATCH 12 CACHE STRING "Units per batch of a unity build")
# telvane_unity(<target> [BATCH n]): after every source of <target> is listed.
function(telvane_unity target)
  if(NOT TELVANE_UNITY)
    return()
  endif()
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  if(NOT U_BATCH)
    set(U_BATCH ${TELVANE_UNITY_BATCH})
  endif()
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_src_dir ${target} SOURCE_DIR)
  get_target_property(_bin_dir ${target} BINARY_DIR)
  set(_units)
  foreach(f IN LISTS _sources)
    if(NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${f}")
      set(f "${_src_dir}/${f}")
    endif()
    get_source_file_property(_skip "${f}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT _skip)
      list(APPEND _units "${f}")
    endif()
  endforeach()
  list(LENGTH _units _count)
  if(_count LESS 2)
    return()
  endif()
  set(_dir "${_bin_dir}/${target}_unity")
  set(_index 0)
  set(_batch_files)
  while(_units)
    set(_batch)
    foreach(_i RANGE 1 ${U_BATCH})
      if(NOT _units)
        break()
      endif()
      list(POP_FRONT _units _u)
      list(APPEND _batch "${_u}")
    endforeach()
    set(_text "// Generated: one compiler run for these units (cmake/TelvaneOptions.cmake).\n")
    foreach(_u IN LISTS _batch)
      file(RELATIVE_PATH _rel "${_dir}" "${_u}")
      string(APPEND _text "#include \"${_rel}\"\n")
    endforeach()
    set(_file "${_dir}/batch_${_index}.cpp")
    # Rewritten only when it changes, so that configuring again rebuilds nothing.
    file(CONFIGURE OUTPUT "${_file}" CONTENT "${_text}")
    set_source_files_properties(${_batch} TARGET_DIRECTORY ${target} PROPERTIES
      HEADER_FILE_ONLY ON)
    list(APPEND _batch_files "${_file}")
    math(EXPR _index "${_index} + 1")
  endwhile()
  target_sources(${target} PRIVATE ${_batch_files})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every unit is an included file, so GCC takes the types of their anonymous
    # namespaces for a header's; they stay private to the batch.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Tests. Every tests/<folder>/**/<name>_test.cpp holds one Qt Test class. The classes of one
# folder are built into one program, tests_<folder> (compiled in batches, linking what its tests
# state), and CTest runs each class in a process of its own under the test's name:
#   telvane_add_test(<folder>_<name> SOURCES <file> [<shared fixture>...] LIBS ...
#                    [DEFINITIONS ...] [DEPENDS <target>...])
# A test file whose first source has a main() of its own is a program of its own, named <name>.
# Relative sources are found beside the file that calls it (tests/<feature>/tests.cmake).
function(telvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  set(_sources)
  foreach(s IN LISTS T_SOURCES)
    if(NOT IS_ABSOLUTE "${s}")
      set(s "${CMAKE_CURRENT_LIST_DIR}/${s}")
    endif()
    list(APPEND _sources "${s}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TELVANE_TEST_SOURCES ${_sources})
  list(GET _sources 0 _first)
  file(STRINGS "${_first}" _own_main REGEX "^int main\\(")
  if(_own_main)
    add_executable(${name} ${_sources})
    _telvane_test_program(${name} "${T_LIBS}" "${T_DEFINITIONS}" "${T_DEPENDS}")
    add_test(NAME ${name} COMMAND ${name})
  else()
    file(STRINGS "${_first}" _qt_main REGEX "QTEST_[A-Z_]*MAIN\\(")
    if(_qt_main)
      message(FATAL_ERROR "${_first}: end a test with TELVANE_TEST_MAIN(Class) or "
        "TELVANE_GUILESS_TEST_MAIN(Class) from support/test_main.h (its folder's tests are one "
        "program), not with ${_qt_main}")
    endif()
    file(RELATIVE_PATH _folder "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_CURRENT_LIST_DIR}")
    string(REPLACE "/" "_" _group "${_folder}")
    set_property(GLOBAL APPEND PROPERTY TELVANE_TEST_GROUPS ${_group})
    set_property(GLOBAL APPEND PROPERTY TELVANE_TESTS_${_group} ${name})
    set_property(GLOBAL APPEND PROPERTY TELVANE_TEST_SOURCES_${_group} ${_sources})
    set_property(GLOBAL APPEND PROPERTY TELVANE_TEST_LIBS_${_group} ${T_LIBS})
    set_property(GLOBAL APPEND PROPERTY TELVANE_TEST_DEFINITIONS_${_group} ${T_DEFINITIONS})
    set_property(GLOBAL APPEND PROPERTY TELVANE_TEST_DEPENDS_${_group} ${T_DEPENDS})
    file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}/tests" "${_first}")
    set_property(GLOBAL PROPERTY TELVANE_TEST_FILE_${name} "${_rel}")
  endif()
  _telvane_test_properties(${name})
endfunction()

# telvane_finish_tests(<main source>): makes the folders' programs, once every tests.cmake ran.
function(telvane_finish_tests main_source)
  get_property(_groups GLOBAL PROPERTY TELVANE_TEST_GROUPS)
  list(REMOVE_DUPLICATES _groups)
  foreach(g IN LISTS _groups)
    foreach(k SOURCES LIBS DEFINITIONS DEPENDS)
      get_property(_${k} GLOBAL PROPERTY TELVANE_TEST_${k}_${g})
      if(_${k})
        list(REMOVE_DUPLICATES _${k})
      endif()
    endforeach()
    set(_program tests_${g})
    add_executable(${_program} ${main_source} ${_SOURCES})
    _telvane_test_program(${_program} "${_LIBS}" "${_DEFINITIONS}" "${_DEPENDS}")
    set_source_files_properties(${main_source} TARGET_DIRECTORY ${_program} PROPERTIES
      SKIP_UNITY_BUILD_INCLUSION ON)
    telvane_unity(${_program} BATCH 6)
    get_property(_tests GLOBAL PROPERTY TELVANE_TESTS_${g})
    foreach(t IN LISTS _tests)
      get_property(_file GLOBAL PROPERTY TELVANE_TEST_FILE_${t})
      add_test(NAME ${t} COMMAND ${_program} ${_file})
      _telvane_test_properties(${t})
    endforeach()
  endforeach()
endfunction()

function(_telvane_test_program program libs definitions depends)
  target_link_libraries(${program} PRIVATE telvane_options Qt6::Test ${libs})
  if(definitions)
    target_compile_definitions(${program} PRIVATE ${definitions})
  endif()
  if(depends)
    add_dependencies(${program} ${depends})
  endif()
  # Every test links test_support and reuses its precompiled header (cmake/TelvanePch.cmake).
  if(TARGET test_support)
    target_link_libraries(${program} PRIVATE test_support)
    telvane_reuse_pch(${program} test_support)
  endif()
endfunction()

function(_telvane_test_properties name)
  if(NOT TEST ${name})
    return()
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=telvane.*.debug=false;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TIMEOUT 300)
endfunction()
