// The search that reading an export makes over every byte: the next byte
// that is not plain text (a tab or printable ASCII). Sixteen bytes at a time
// where the byte scanners of values/scan.h do (SSE2, and no
// SPALTIER_PORTABLE_SCAN), byte by byte elsewhere; both give the same answer.
#pragma once

#include <cstddef>

#include "values/scan.h"

namespace spaltvor {

// The first byte in [p, end) below 32 but the tab, 127 or above, or end.
inline const unsigned char* FindNotPlain(const unsigned char* p, const unsigned char* end) {
#if SPALTIER_SSE2_SCAN
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), tab = _mm_set1_epi8('\t');
  while (end - p >= 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed: bytes of 128 and above are below 32 as well.
    __m128i odd = _mm_or_si128(_mm_cmplt_epi8(b, space), _mm_cmpeq_epi8(b, del));
    odd = _mm_andnot_si128(_mm_cmpeq_epi8(b, tab), odd);
    int mask = _mm_movemask_epi8(odd);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if ((*p < 0x20 && *p != '\t') || *p >= 0x7F) return p;
  }
  return end;
}

}  // namespace spaltvor
