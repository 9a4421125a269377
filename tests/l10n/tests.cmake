# tests/l10n: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(l10n_l10n_test SOURCES l10n_test.cpp LIBS test_support)
