#pragma once
// Whether this test program was built with ThreadSanitizer. Its shadow memory and instrumentation
// make a bound on memory or CPU meaningless, so a test that checks such a bound skips only that
// bound under it and keeps every other check.

namespace roamlens::sanitizer {

#if defined(ROAMLENS_TSAN)
inline constexpr bool ThreadSanitizerBuild = true;
#else
inline constexpr bool ThreadSanitizerBuild = false;
#endif

}  // namespace roamlens::sanitizer
