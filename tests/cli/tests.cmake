# tests/cli: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(cli_info_commands_test SOURCES info_commands_test.cpp
  LIBS test_support test_support_sim telvane_cli_lib)
telvane_add_test(cli_media_commands_test SOURCES media_commands_test.cpp
  LIBS test_support test_support_sim telvane_cli_lib)
telvane_add_test(cli_raw_command_test SOURCES raw_command_test.cpp
  LIBS test_support test_support_sim telvane_cli_lib)
telvane_add_test(cli_scan_command_test SOURCES scan_command_test.cpp
  LIBS test_support telvane_cli_lib)
# The sync test also starts telvane-cli and kills it in the middle of a transfer (where the
# build has the program).
set(_cli_exe)
if(TARGET telvane-cli)
  set(_cli_exe DEFINITIONS TELVANE_CLI_EXE="$<TARGET_FILE:telvane-cli>" DEPENDS telvane-cli)
endif()
telvane_add_test(cli_sync_commands_test SOURCES sync_commands_test.cpp
  LIBS test_support test_support_sim telvane_cli_lib ${_cli_exe})
telvane_add_test(cli_upgrade_command_test SOURCES upgrade_command_test.cpp
  LIBS test_support test_support_sim telvane_cli_lib)
