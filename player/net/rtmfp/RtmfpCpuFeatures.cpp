/*
 * Combines a CPUID probe, run on first use and then kept, with an atomic switch that can mask its
 * result at run time.
 */
#include "player/net/rtmfp/RtmfpCpuFeatures.h"

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tuvo {

namespace {

RtmfpCpuFeatures detect() {
  RtmfpCpuFeatures has;
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return has;
  bool sse41 = c & (1u << 19), aesni = c & (1u << 25);
  // Both bits are needed: AES-NI without SSE4.1 reports false.
  has.aes = aesni && sse41;
#endif
  return has;
}

std::atomic<bool> useInstructions{true};

}  // namespace

const RtmfpCpuFeatures& rtmfpCpuHas() {
  static const RtmfpCpuFeatures has = detect();
  return has;
}

RtmfpCpuFeatures rtmfpCpuInUse() {
  return useInstructions.load(std::memory_order_relaxed) ? rtmfpCpuHas() : RtmfpCpuFeatures{};
}

bool rtmfpUseCpuInstructions(bool use) { return useInstructions.exchange(use); }

}  // namespace tuvo
