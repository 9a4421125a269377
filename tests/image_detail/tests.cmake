# tests/image_detail: one Qt Test program per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(image_detail_image_detail_bloc_test SOURCES image_detail_bloc_test.cpp
  LIBS test_support test_support_sim)
