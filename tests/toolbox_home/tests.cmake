# tests/toolbox_home: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(toolbox_home_stack_tool_bloc_test SOURCES stack_tool_bloc_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(toolbox_home_view_stack_tool_test SOURCES view/stack_tool_test.cpp
  LIBS test_support test_support_sim test_support_ui)
