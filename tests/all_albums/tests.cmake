# tests/all_albums: one Qt Test program per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(all_albums_all_albums_bloc_test SOURCES all_albums_bloc_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(all_albums_view_albums_view_test SOURCES view/albums_view_test.cpp
  LIBS test_support test_support_sim test_support_ui)
