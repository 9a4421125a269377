# tests/thumbnail: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(thumbnail_thumbnail_cache_test SOURCES thumbnail_cache_test.cpp
  LIBS test_support test_support_ui)
telvane_add_test(thumbnail_stretch_image_test SOURCES stretch_image_test.cpp
  LIBS test_support test_support_ui)
