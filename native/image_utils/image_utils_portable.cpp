// image_utils_w_x64.dll (and its test-only Linux twin): the entry with our own DNG reader and
// writers.
#include "image_utils.h"

#include "backend.h"

extern "C" IMAGE_UTILS_EXPORT int demosaic_start(const char* in, const char* out, int flag) {
  return image_utils::convert(image_utils::portableBackend(), in, out, flag);
}

extern "C" IMAGE_UTILS_EXPORT const char* demosaic_last_error(void) {
  return image_utils::lastFailure();
}
