# tests/upgrade: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(upgrade_upgrade_bloc_test SOURCES upgrade_bloc_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(upgrade_view_upgrade_page_test SOURCES view/upgrade_page_test.cpp
  LIBS test_support test_support_sim test_support_ui)
