// Fuzz target of the job reader: any text is read as a job file and either gives a job or is
// refused with EJobError (or ENestError); anything else (a crash, a hang, a sanitizer report, an
// other exception) is a finding. DXF paths are taken relative to a folder that does not exist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/HostJob.h"
#include "jobmodel/JobModelInit.h"
#include "platform/rtl/NestError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvan::TJobModelScope jobModel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const quorvan::TJob job = quorvan::ReadJob(text, "/nonexistent-quorvan-fuzz");
    (void)job.SpaceList();
  } catch (const quorvan::ENestError&) {
  }
  return 0;
}
