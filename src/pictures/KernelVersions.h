#pragma once
// The versions of one row kernel: the portable one and those for the
// instruction sets a processor may have, fastest first. The kernel in use
// is the first version the processor runs; the tests hold every version it
// runs against the portable one.
#include <vector>

namespace ldk {

template <class TKernel> struct TKernelVersion {
  const char* Name; // the instruction set it needs, or "portable"
  TKernel Kernel;
  bool Runs;        // whether this processor has those instructions
};

template <class TKernel> TKernel FastestVersion(const std::vector<TKernelVersion<TKernel>>& versions) {
  for (const TKernelVersion<TKernel>& version : versions)
    if (version.Runs) return version.Kernel;
  return versions.back().Kernel;
}

} // namespace ldk
