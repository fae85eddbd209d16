// The probe that tells a book from a file without one and from a book cut
// short, with the ELF reader under it: any file, read only inside its
// bounds. The probe never raises; the reader raises only the container's
// own errors, and a program it finds ends at or beyond its header.
#include "container/ContainerProbe.h"
#include "container/ElfEnd.h"
#include "container/ProSaver.h"
#include "text/Errors.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ldk::fuzz::TMemFile file;
  file.Write(data, size);
  const ldk::TContainerProbe probe = ldk::ProbeContainer(file.Path());
  if ((probe.Presence == ldk::TContainerPresence::Damaged) == probe.Damage.empty()) std::abort();
  if (probe.Presence == ldk::TContainerPresence::Unreadable) std::abort();
  ldk::TFileReader reader(file.Path());
  try {
    const auto end = ldk::ElfProgramEnd(reader);
    if (end && *end < 52) std::abort();
    // A program the probe calls whole ends with its file.
    if (end && probe.Presence == ldk::TContainerPresence::Absent && *end != reader.Size()) std::abort();
  } catch (const ldk::Exception&) {
  }
  return 0;
}
