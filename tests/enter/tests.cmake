# tests/enter: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(enter_enter_bloc_test SOURCES enter_bloc_test.cpp LIBS test_support)
telvane_add_test(enter_marker_position_test SOURCES marker_position_test.cpp LIBS test_support)
# The demo flow drives the demo's own assembly (host/demo.h).
telvane_add_test(enter_view_demo_flow_test SOURCES view/demo_flow_test.cpp
  LIBS test_support test_support_sim test_support_ui telvane_demo)
telvane_add_test(enter_view_enter_page_test SOURCES view/enter_page_test.cpp
  LIBS test_support test_support_ui)
telvane_add_test(enter_view_radar_sweep_test SOURCES view/radar_sweep_test.cpp
  LIBS test_support test_support_ui)
