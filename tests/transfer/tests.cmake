# tests/transfer: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(transfer_transfer_engine_test SOURCES transfer_engine_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(transfer_hash_test SOURCES hash_test.cpp LIBS test_support test_support_sim)
telvane_add_test(transfer_free_space_test SOURCES free_space_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(transfer_delete_copied_plan_test SOURCES delete_copied_plan_test.cpp
  LIBS test_support)
telvane_add_test(transfer_transfer_response_test SOURCES transfer_response_test.cpp
  LIBS test_support)
telvane_add_test(transfer_partial_copy_test SOURCES partial_copy_test.cpp LIBS test_support)
telvane_add_test(transfer_connection_pool_test SOURCES connection_pool_test.cpp LIBS test_support)
telvane_add_test(transfer_batch_records_test SOURCES batch_records_test.cpp LIBS test_support)
telvane_add_test(transfer_copy_finisher_test SOURCES copy_finisher_test.cpp LIBS test_support)
telvane_add_test(transfer_end_decision_test SOURCES end_decision_test.cpp LIBS test_support)
telvane_add_test(transfer_transfer_queue_test SOURCES transfer_queue_test.cpp LIBS test_support)
telvane_add_test(transfer_copy_rules_test SOURCES copy_rules_test.cpp LIBS test_support)

