# tests/host: one Qt Test program per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(host_single_instance_test SOURCES single_instance_test.cpp LIBS test_support)
telvane_add_test(host_signal_exit_test SOURCES signal_exit_test.cpp LIBS test_support)
# These tests also start the real program.
foreach(t host_single_instance_test host_signal_exit_test)
  if(TARGET ${t} AND TARGET telvane)
    target_compile_definitions(${t} PRIVATE TELVANE_EXE="$<TARGET_FILE:telvane>")
    add_dependencies(${t} telvane)
  endif()
endforeach()
