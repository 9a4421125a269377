# tests/widget: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(widget_controls_test SOURCES controls_test.cpp LIBS test_support test_support_ui)
telvane_add_test(widget_dialogs_test SOURCES dialogs_test.cpp LIBS test_support test_support_ui)
telvane_add_test(widget_icons_test SOURCES icons_test.cpp LIBS test_support test_support_ui)
telvane_add_test(widget_overlays_test SOURCES overlays_test.cpp LIBS test_support test_support_ui)
