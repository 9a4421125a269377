# tests/home_image: one Qt Test program per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(home_image_home_blocs_test SOURCES home_blocs_test.cpp LIBS test_support)
