#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

namespace image_utils {

struct LargeFree {
  void operator()(void* p) const noexcept {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
  }
};

template <class T>
using LargeArray = std::unique_ptr<T[], LargeFree>;

// An uninitialised array of `count` T for a buffer of megabytes (the mosaic, the bands, the
// tiles' planes). On Linux one of 2 MiB or more is aligned to and sized in 2 MiB and marked
// for transparent huge pages: filling it then takes one page fault per 2 MiB instead of one per
// 4 KiB page (each fault stops the thread, in a virtual machine at twice the cost), and the
// tiles' many planes need fewer TLB entries. Elsewhere (and for smaller ones) aligned to 64
// bytes. Throws std::bad_alloc.
template <class T>
LargeArray<T> allocateLarge(std::size_t count) {
  static_assert(std::is_trivial_v<T>);
  if (count > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_alloc();
  const std::size_t bytes = std::max<std::size_t>(64, count * sizeof(T));
  void* p = nullptr;
#ifdef _WIN32
  p = _aligned_malloc(bytes, 64);
#else
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const bool huge = bytes >= kHuge;
  const std::size_t size = huge ? (bytes + kHuge - 1) / kHuge * kHuge : bytes;
  if (posix_memalign(&p, huge ? kHuge : 64, size) != 0) p = nullptr;
#ifdef MADV_HUGEPAGE
  // Advice only: where the kernel has no huge pages the buffer simply gets small ones.
  if (p && huge) madvise(p, size, MADV_HUGEPAGE);
#endif
#endif
  if (!p) throw std::bad_alloc();
  return LargeArray<T>(static_cast<T*>(p));
}

}  // namespace image_utils
