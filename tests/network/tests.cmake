# tests/network: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(network_cmd_client_test SOURCES cmd_client_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(network_dev_info_cache_test SOURCES dev_info_cache_test.cpp LIBS test_support)
telvane_add_test(network_device_discover_manager_test SOURCES device_discover_manager_test.cpp
  LIBS test_support)
telvane_add_test(network_show_network_interface_info_test
  SOURCES show_network_interface_info_test.cpp
  LIBS test_support)
