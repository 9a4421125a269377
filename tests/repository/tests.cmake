# tests/repository: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(repository_business_error_test SOURCES business_error_test.cpp LIBS test_support)
telvane_add_test(repository_scopelink_client_lifetime_test
  SOURCES scopelink_client_lifetime_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(repository_scopelink_client_test SOURCES scopelink_client_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(repository_upgrade_download_test SOURCES upgrade_download_test.cpp
  LIBS test_support test_support_sim)
