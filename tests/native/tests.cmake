# tests/native: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
# The RAW library's tests load both builds of it and read their output with the public readers;
# the DNG fixtures and the lossless JPEG encoder they compress with (zlib comes with
# telvane_image_portable).
set(_raw_library
  dng_fixture.cpp dng_fixture.h lossless_jpeg_encoder.cpp lossless_jpeg_encoder.h
  DEPENDS telvane_image_utils telvane_image_utils_portable
  DEFINITIONS IMAGE_UTILS_LIBRAW="$<TARGET_FILE:telvane_image_utils>"
              IMAGE_UTILS_PORTABLE="$<TARGET_FILE:telvane_image_utils_portable>"
  LIBS test_support telvane_image_core telvane_image_portable)
# (LIBS last: a test adds its own after the list.)
telvane_add_test(native_image_utils_test SOURCES image_utils_test.cpp ${_raw_library}
  test_support_sim)
telvane_add_test(native_portable_dng_test SOURCES portable_dng_test.cpp ${_raw_library}
  test_support_sim)
telvane_add_test(native_develop_test SOURCES develop_test.cpp ${_raw_library})
