// Whether this program is built with a sanitizer. Long randomized tests draw
// fewer cases there, where each step costs tens of times more; the normal
// and the -O0 builds keep their full sizes.
#pragma once

namespace tuvo::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace tuvo::test
