#pragma once
// libvips for the whole process: started once, its warnings sent to the
// diagnostic log, its errors turned into one-line messages.
#include <exception>
#include <string>

namespace ldk {

// Starts libvips once per process (warnings into the log, no operation
// cache); raises when it cannot start. Every user of libvips calls it first.
void EnsureVips();
// Whether EnsureVips has started libvips in this process.
bool VipsStarted();
// A libvips error's message on one line, its error buffer cleared.
std::string VipsMessage(const std::exception& e);

// Largest reduction that libvips's resampling kernel does alone: past it
// the fixed-point weights lose brightness, so a pre-shrink takes the excess
// (and the library refuses kernels of more than about 2000 points anyway).
constexpr double MaxFullKernelFactor = 16.0;

} // namespace ldk
