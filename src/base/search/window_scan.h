// SPDX-License-Identifier: MIT
// The variants of the window filter's scans (two_way.h): a portable one, on x86 SSE2 and AVX2
// ones that look at 16 and 32 window starts per step, and on arm64 a NEON one of 16. scan_forward
// and scan_backward pick one by cpu::vector_path().
//
// The scans of a terminated text look for its zero in the same loop, one aligned block ahead of
// the windows they filter. They read whole aligned blocks, bytes before the text and past its
// zero included: an aligned block never crosses a page, so the read cannot fault, and the bytes
// outside the text are masked off. The sanitizers would report those bytes, so these functions
// are left uninstrumented.
#pragma once

#include "base/cpu/cpu_features.h"
#include "base/search/two_way.h"
#include "base/text/terminated_text.h"

#define VONDREL_READS_WHOLE_BLOCKS __attribute__((no_sanitize("address", "thread")))

namespace vondrel::text::two_way {

Candidates scan_forward_portable(const WindowFilter& f, const unsigned char* t, Index s,
                                 Index last);
Index scan_backward_portable(const WindowFilter& f, const unsigned char* t, Index s);
Candidates scan_terminated_portable(const WindowFilter& f, TerminatedText& text, Index s, Index m);

#if VONDREL_X86
namespace x86 {
Candidates scan_forward_sse2(const WindowFilter& f, const unsigned char* t, Index s, Index last);
Candidates scan_forward_avx2(const WindowFilter& f, const unsigned char* t, Index s, Index last);
Index scan_backward_sse2(const WindowFilter& f, const unsigned char* t, Index s);
Index scan_backward_avx2(const WindowFilter& f, const unsigned char* t, Index s);
Candidates scan_terminated_sse2(const WindowFilter& f, TerminatedText& text, Index s, Index m);
Candidates scan_terminated_avx2(const WindowFilter& f, TerminatedText& text, Index s, Index m);
}  // namespace x86
#elif VONDREL_ARM64
namespace arm64 {
Candidates scan_forward_neon(const WindowFilter& f, const unsigned char* t, Index s, Index last);
Index scan_backward_neon(const WindowFilter& f, const unsigned char* t, Index s);
Candidates scan_terminated_neon(const WindowFilter& f, TerminatedText& text, Index s, Index m);
}  // namespace arm64
#endif

}  // namespace vondrel::text::two_way
