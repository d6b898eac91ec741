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

// Whether a sanitizer's run time is in the program, also where the test
// code itself is built without one (the thread run leaves some folders
// uninstrumented): its allocator keeps and moves freed memory, so sizes of
// the process's memory say nothing there.
extern "C" __attribute__((weak)) void __tsan_init();
extern "C" __attribute__((weak)) void __asan_init();
inline bool sanitizerRuntimeLinked() { return kSanitizedBuild || __tsan_init != nullptr || __asan_init != nullptr; }

// Whether the thread sanitizer's run time is in the program (the test code
// itself may be built without it). The run time keeps a shadow copy of every
// thread's call stack in a fixed table (64 Ki frames in this compiler's): a
// recursion deeper than that overwrites the thread's state and crashes the
// run time itself, long before the thread's real stack runs out, so tests of
// how deep a reader goes leave that case out there.
inline bool threadSanitizerLinked() { return __tsan_init != nullptr; }

}  // namespace tuvo::test
