// The variants of the window filter's scans (two_way.h): a portable one, and on x86 SSE2 and
// AVX2 ones that look at 16 and 32 window starts per step. scan_forward and scan_backward pick
// one by cpu::vector_path().
#pragma once

#include "base/cpu_features.h"
#include "base/search/two_way.h"

namespace vondrel::text::two_way {

Candidates scan_forward_portable(const WindowFilter& f, const unsigned char* t, Index s,
                                 Index last);
Index scan_backward_portable(const WindowFilter& f, const unsigned char* t, Index s);

#if VONDREL_X86
namespace x86 {
Candidates scan_forward_sse2(const WindowFilter& f, const unsigned char* t, Index s, Index last);
Candidates scan_forward_avx2(const WindowFilter& f, const unsigned char* t, Index s, Index last);
Index scan_backward_sse2(const WindowFilter& f, const unsigned char* t, Index s);
Index scan_backward_avx2(const WindowFilter& f, const unsigned char* t, Index s);
}  // namespace x86
#endif

}  // namespace vondrel::text::two_way
