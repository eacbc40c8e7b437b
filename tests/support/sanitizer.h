// Whether this test program is built with AddressSanitizer (GCC's and Clang's ways of saying so), for
// tests whose figures (time, memory) or process limits differ under it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define DOREVU_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOREVU_TEST_ASAN 1
#endif
#endif

namespace testsupport {

#if defined(DOREVU_TEST_ASAN)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

} // namespace testsupport
