# tests/native: one Qt Test program per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(native_image_utils_test SOURCES image_utils_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(native_portable_dng_test SOURCES portable_dng_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(native_develop_test SOURCES develop_test.cpp LIBS test_support)
# The RAW library's tests load both builds of it and read their output with the public readers;
# the DNG fixtures and the lossless JPEG encoder they compress with (zlib comes with
# telvane_image_portable).
foreach(t native_image_utils_test native_portable_dng_test native_develop_test)
  target_sources(${t} PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/dng_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/dng_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/lossless_jpeg_encoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lossless_jpeg_encoder.h)
  target_link_libraries(${t} PRIVATE telvane_image_core telvane_image_portable)
  add_dependencies(${t} telvane_image_utils telvane_image_utils_portable)
  target_compile_definitions(${t} PRIVATE
    IMAGE_UTILS_LIBRAW="$<TARGET_FILE:telvane_image_utils>"
    IMAGE_UTILS_PORTABLE="$<TARGET_FILE:telvane_image_utils_portable>")
endforeach()
