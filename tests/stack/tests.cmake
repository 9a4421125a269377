# tests/stack: one Qt Test class per file (tests/CMakeLists.txt). The stacking engine's tests
# render their star fields (star_field.h) and call the engine's library (telvane_stack, through
# app_core), its inner parts too; DNG frames are written with the RAW library's DNG writer.
pkg_check_modules(STACK_TEST_CFITSIO REQUIRED IMPORTED_TARGET cfitsio)
set(_star_field star_field.cpp star_field.h)
telvane_add_test(stack_registration_test SOURCES registration_test.cpp ${_star_field}
  LIBS test_support telvane_dng)
telvane_add_test(stack_stack_test SOURCES stack_test.cpp ${_star_field}
  LIBS test_support telvane_dng)
telvane_add_test(stack_frame_io_test SOURCES frame_io_test.cpp ${_star_field}
  LIBS test_support telvane_dng PkgConfig::STACK_TEST_CFITSIO)
telvane_add_test(stack_stack_command_test SOURCES stack_command_test.cpp ${_star_field}
  LIBS test_support telvane_dng telvane_cli_lib)
telvane_add_test(stack_cosmetic_test SOURCES cosmetic_test.cpp ${_star_field}
  LIBS test_support telvane_dng)
