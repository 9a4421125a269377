#pragma once

// The RAW conversion library's one entry point, with C linkage so any caller can load it by name
// (libtelvane_image_utils.so, image_utils_w_x64.dll) and look the symbol up.

#if defined(_WIN32)
#define IMAGE_UTILS_EXPORT __declspec(dllexport)
#else
#define IMAGE_UTILS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of demosaic_start. 0 is success; every other value is a failure and leaves no
// output file behind (an existing file at the output path is kept unchanged).
enum ImageUtilsResult {
  IMAGE_UTILS_OK = 0,
  IMAGE_UTILS_BAD_ARGUMENT = 1,    // a null path, an output extension that names no format,
                                   // or an output that is the input itself
  IMAGE_UTILS_CANNOT_READ = 2,     // the input cannot be opened, is not RAW, or is damaged
  IMAGE_UTILS_UNSUPPORTED = 3,     // a RAW layout other than a 2 x 2 Bayer mosaic
  IMAGE_UTILS_CANNOT_WRITE = 4,    // the output cannot be written
  IMAGE_UTILS_INTERNAL_ERROR = 5,  // out of memory or another unexpected failure
};

// Converts the RAW picture at `in` (UTF-8 path) to the file `out` (UTF-8 path), whose extension
// names the format: "tif"/"tiff" (16-bit RGB TIFF), "png" (16-bit RGB PNG), "jpg"/"jpeg"
// (8-bit JPEG, quality 95), "raw"/"dng" (a linear RGB DNG). `flag` 1 applies white balance
// (the file's as-shot values, gray world when it has none) and the sRGB gamma; 0 keeps linear
// camera RGB. The output is written under a temporary name in the same folder and renamed when
// complete. Safe to call from several threads at once.
IMAGE_UTILS_EXPORT int demosaic_start(const char* in, const char* out, int flag);

// Why the latest demosaic_start call on the calling thread failed: one English phrase in UTF-8
// that completes "IMG_0001.dng could not be converted: " (for example "the file is cut short",
// "the folder D:/out cannot be written (Permission denied)"); empty after a success. Valid until
// the thread's next demosaic_start call. Added beside demosaic_start: a caller that does not
// find it (an older library) goes by the result code alone.
IMAGE_UTILS_EXPORT const char* demosaic_last_error(void);

#ifdef __cplusplus
}
#endif
