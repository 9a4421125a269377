# tests/platform: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(platform_connectivity_test SOURCES connectivity_test.cpp LIBS test_support)
telvane_add_test(platform_nm_wifi_service_test SOURCES nm_wifi_service_test.cpp LIBS test_support)
telvane_add_test(platform_sysfs_adapters_test SOURCES sysfs_adapters_test.cpp LIBS test_support)
telvane_add_test(platform_wlan_profile_test SOURCES wlan_profile_test.cpp LIBS test_support)
