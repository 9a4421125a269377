# tests/telescope_home: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(telescope_home_export_all_data_test SOURCES export_all_data_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(telescope_home_firmware_file_server_test SOURCES firmware_file_server_test.cpp
  LIBS test_support)
telvane_add_test(telescope_home_telescope_home_bloc_test SOURCES telescope_home_bloc_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(telescope_home_telescope_home_controller_test
  SOURCES telescope_home_controller_test.cpp LIBS test_support)
telvane_add_test(telescope_home_telescope_rules_test SOURCES telescope_rules_test.cpp
  LIBS test_support)
telvane_add_test(telescope_home_view_telescope_setting_page_test
  SOURCES view/telescope_setting_page_test.cpp
  LIBS test_support test_support_sim test_support_ui)
