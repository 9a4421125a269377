// libtelvane_image_utils.so: the entry with LibRaw reading and libtiff, libpng and
// libjpeg-turbo writing.
#include "image_utils.h"

#include "backend.h"

extern "C" IMAGE_UTILS_EXPORT int demosaic_start(const char* in, const char* out, int flag) {
  return image_utils::convert(image_utils::libRawBackend(), in, out, flag);
}

extern "C" IMAGE_UTILS_EXPORT const char* demosaic_last_error(void) {
  return image_utils::lastFailure();
}
