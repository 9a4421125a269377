# tests/sim: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(sim_sim_command_server_test SOURCES sim_command_server_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(sim_sim_control_test SOURCES sim_control_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(sim_sim_file_server_test SOURCES sim_file_server_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(sim_night_generator_test SOURCES night_generator_test.cpp
  LIBS test_support test_support_sim)
