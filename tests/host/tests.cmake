# tests/host: one Qt Test program per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(host_single_instance_test SOURCES single_instance_test.cpp LIBS test_support)
# The single-instance test also starts the real program.
if(TARGET host_single_instance_test AND TARGET telvane)
  target_compile_definitions(host_single_instance_test PRIVATE TELVANE_EXE="$<TARGET_FILE:telvane>")
  add_dependencies(host_single_instance_test telvane)
endif()
