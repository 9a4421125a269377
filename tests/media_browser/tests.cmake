# tests/media_browser: one Qt Test program per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(media_browser_browser_blocs_test SOURCES browser_blocs_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(media_browser_view_media_browsers_test SOURCES view/media_browsers_test.cpp
  LIBS test_support test_support_sim test_support_ui)
