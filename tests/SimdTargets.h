#pragma once
// Runs a check once on every instruction set the vector code was compiled
// for and this processor can run (AVX-512, AVX2, SSE4, SSSE3 and the
// portable fallback on x86; NEON and the fallback on ARM), each forced in
// turn, so that every path that ships is tested here.
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <cstdint>
#include <string>
#include <vector>

// The names of the targets f ran on, in order. f(name) is called with the
// target forced; afterwards the best one is chosen again.
template <class F>
std::vector<std::string> forEachSimdTarget(F&& f) {
  std::vector<std::string> names;
  for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    names.emplace_back(hwy::TargetName(target));
    f(names.back());
  }
  hwy::SetSupportedTargetsForTest(0);
  return names;
}
