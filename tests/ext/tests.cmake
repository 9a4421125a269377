# tests/ext: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(ext_string_x_test SOURCES string_x_test.cpp LIBS test_support)
