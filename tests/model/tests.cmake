# tests/model: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(model_messages_test SOURCES messages_test.cpp LIBS test_support)
