# tests/home: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(home_home_controller_test SOURCES home_controller_test.cpp LIBS test_support)
telvane_add_test(home_view_home_view_test SOURCES view/home_view_test.cpp
  LIBS test_support test_support_ui)
