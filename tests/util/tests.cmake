# tests/util: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(util_async_helpers_test SOURCES async_helpers_test.cpp LIBS test_support)
telvane_add_test(util_bloc_test SOURCES bloc_test.cpp LIBS test_support)
telvane_add_test(util_common_util_test SOURCES common_util_test.cpp LIBS test_support)
telvane_add_test(util_event_bus_test SOURCES event_bus_test.cpp LIBS test_support)
telvane_add_test(util_keyboard_state_manager_test SOURCES keyboard_state_manager_test.cpp
  LIBS test_support)
telvane_add_test(util_log_file_test SOURCES log_file_test.cpp LIBS test_support)
telvane_add_test(util_log_secrets_ui_test SOURCES log_secrets_ui_test.cpp
  LIBS test_support test_support_sim test_support_ui)
telvane_add_test(util_selection_rule_test SOURCES selection_rule_test.cpp LIBS test_support)
telvane_add_test(util_auto_stretch_test SOURCES auto_stretch_test.cpp LIBS test_support)
