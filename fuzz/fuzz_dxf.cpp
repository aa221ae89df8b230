// Fuzz target of the DXF reader: any bytes are read as a DXF part outline and either give an
// outline (then flattened and put through the job's outline rules) or are refused with
// ENestError; anything else (a crash, a hang, a sanitizer report, an other exception) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "host/JobChecks.h"
#include "platform/dxf/DxfReader.h"
#include "platform/rtl/NestError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const quorvan::TLABHPolygon outline = quorvan::ReadDxfOutline(in, "fuzz.dxf");
    (void)quorvan::OutlineFault(outline.GetLines(quorvan::DxfChordTolerance), "outline");
  } catch (const quorvan::ENestError&) {
  }
  return 0;
}
