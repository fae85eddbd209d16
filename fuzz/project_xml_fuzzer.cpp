// The project settings loader (element-style XML) on its own.
#include "text/Errors.h"
#include "project/LdkProjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ldk::TLdkProject project(nullptr);
  try {
    project.LoadFromStream(reinterpret_cast<const char*>(data), size);
  } catch (const ldk::Exception&) {
  }
  return 0;
}
