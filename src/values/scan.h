// The byte scanners (line reader, text search) test 16 bytes at a time where
// the processor has SSE2; SPALTIER_PORTABLE_SCAN builds the byte-by-byte
// forms instead, as on any other processor (a build of its own tests them).
#pragma once

#if defined(__SSE2__) && !defined(SPALTIER_PORTABLE_SCAN)
#define SPALTIER_SSE2_SCAN 1
#include <emmintrin.h>
#else
#define SPALTIER_SSE2_SCAN 0
#endif
