# tests/host: one Qt Test class per file, with what each links (tests/CMakeLists.txt). Both start
# the real program where the build has it.
set(_exe)
if(TARGET telvane)
  set(_exe DEFINITIONS TELVANE_EXE="$<TARGET_FILE:telvane>" DEPENDS telvane)
endif()
telvane_add_test(host_single_instance_test SOURCES single_instance_test.cpp LIBS test_support
  ${_exe})
telvane_add_test(host_signal_exit_test SOURCES signal_exit_test.cpp LIBS test_support ${_exe})
