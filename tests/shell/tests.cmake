# tests/shell: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(shell_main_window_test SOURCES main_window_test.cpp
  LIBS test_support test_support_ui)
telvane_add_test(shell_screens_accessibility_test SOURCES screens_accessibility_test.cpp
  LIBS test_support test_support_sim test_support_ui)
