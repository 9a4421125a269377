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

# telvane_add_test(<name> SOURCES ... LIBS ...): one Qt Test executable registered with CTest.
# Relative sources are found beside the file that calls it (tests/<feature>/tests.cmake).
function(telvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  set(_sources)
  foreach(s IN LISTS T_SOURCES)
    if(NOT IS_ABSOLUTE "${s}")
      set(s "${CMAKE_CURRENT_LIST_DIR}/${s}")
    endif()
    list(APPEND _sources "${s}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TELVANE_TEST_SOURCES ${_sources})
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE telvane_options Qt6::Test ${T_LIBS})
  # Every test links test_support and reuses its precompiled header (cmake/TelvanePch.cmake).
  if(TARGET test_support)
    target_link_libraries(${name} PRIVATE test_support)
    set_target_properties(${name} PROPERTIES QT_TESTCASE_BUILDDIR "${CMAKE_BINARY_DIR}/tests")
    telvane_reuse_pch(${name} test_support)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=telvane.*.debug=false;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TIMEOUT 300)
endfunction()
