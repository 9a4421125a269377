# tests/raw: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(raw_raw_conversion_test SOURCES raw_conversion_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(raw_view_raw_change_test SOURCES view/raw_change_test.cpp
  LIBS test_support test_support_sim test_support_ui)
