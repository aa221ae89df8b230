// remote-loopback-peer: a stand-in for the remote nesting service, for tests only.
//
//   remote-loopback-peer ARCHIVE RESULT SECONDS
//
// Opens the task archive with the password (QUORVAN_REMOTE_PASSWORD, else the built-in default),
// checks that it holds one task JSON "<name>.json" and only "<name>/<file>.dxf" outlines, every
// entry Deflate-compressed and encrypted with traditional PKWARE, reads every outline through the
// dxf layer and writes a shelf layout of the part boxes into the plate regions of the task (rows
// from the region box's lower-left corner, no turns). With QUORVAN_LOOPBACK_MODE=overlap the first
// two copies share one spot. Exit codes: 0 the result was written; 3 the archive or the task is not
// as expected; 1 any other error (its text on stderr).
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dxf/DxfReader.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/zip/Zip.h"

namespace {

using namespace quorvan;
using TJson = nlohmann::json;

constexpr std::uint64_t kMaxEntry = 64ull << 20;
constexpr std::uint16_t kDeflate = 8;       // ZIP_CM_DEFLATE
constexpr std::uint16_t kTradPkware = 1;    // ZIP_EM_TRAD_PKWARE

struct TBad {
  std::string Text;
};

std::string EntryOf(const std::string& path) {
  std::string e = path;
  for (char& c : e)
    if (c == '\\') c = '/';
  return e;
}

TRect2D OutlineBox(const TZipReader& zip, const std::string& entry) {
  std::istringstream in(zip.Read(entry, kMaxEntry));
  const TLABHPolygon outline = ReadDxfOutline(in, entry);
  return outline.Outer().BoundBox();
}

int Run(const std::string& archive, const std::string& resultPath) {
  const char* pw = std::getenv("QUORVAN_REMOTE_PASSWORD");
  const std::string password = pw != nullptr && *pw != '\0' ? pw : "PlateMixBarrow";
  const char* modeText = std::getenv("QUORVAN_LOOPBACK_MODE");
  const bool overlap = modeText != nullptr && std::string(modeText) == "overlap";
  const std::string start = FormatDateTime("yyyymmddhhnnss");

  TZipReader zip(archive, password);
  const std::vector<std::string> names = zip.Names();
  std::string task;
  for (const std::string& n : names)
    if (n.find('/') == std::string::npos) {
      if (!task.empty() || n.size() < 6 || n.substr(n.size() - 5) != ".json") throw TBad{"unexpected root entry " + n};
      task = n;
    }
  if (task.empty()) throw TBad{"no task JSON"};
  const std::string folder = task.substr(0, task.size() - 5) + "/";
  for (const std::string& n : names) {
    if (n != task && (n.rfind(folder, 0) != 0 || n.size() < 4 || n.substr(n.size() - 4) != ".dxf"))
      throw TBad{"unexpected entry " + n};
    const TZipEntryInfo info = zip.Info(n);
    if (info.CompressionMethod != kDeflate || info.EncryptionMethod != kTradPkware)
      throw TBad{"entry " + n + " is not Deflate with traditional encryption"};
  }
  const TJson job = TJson::parse(zip.Read(task, kMaxEntry));
  const double gap = job.at("Param").at("PartGapDist").get<double>() * 1.5 + 0.1;

  struct TCopy {
    std::int64_t Id;
    TRect2D Box;
  };
  std::vector<TCopy> copies;
  for (const TJson& part : job.at("Parts")) {
    const TRect2D box = OutlineBox(zip, EntryOf(part.at("Path").get<std::string>()));
    for (std::int64_t i = 0; i < part.at("Amount").get<std::int64_t>(); ++i) copies.push_back({part.at("PartId").get<std::int64_t>(), box});
  }

  TJson result = TJson::array();
  std::size_t next = 0;
  for (const TJson& plate : job.at("Plates")) {
    const TRect2D region = OutlineBox(zip, EntryOf(plate.at("Path").get<std::string>()));
    for (std::int64_t sheet = 0; sheet < plate.at("Amount").get<std::int64_t>() && next < copies.size(); ++sheet) {
      TJson placed = TJson::array();
      double x = region.xmin, y = region.ymin, rowHeight = 0.0;
      while (next < copies.size()) {
        const TRect2D& b = copies[next].Box;
        if (x + b.Width() > region.xmax && x > region.xmin) {
          x = region.xmin;
          y += rowHeight + gap;
          rowHeight = 0.0;
        }
        if (x + b.Width() > region.xmax || y + b.Height() > region.ymax) break;
        placed.push_back({{"PartId", copies[next].Id}, {"XTrans", x - b.xmin}, {"YTrans", y - b.ymin}, {"Rotation", 0.0}});
        // In overlap mode the second copy lands on the first one's spot.
        if (!(overlap && next == 0)) x += b.Width() + gap;
        rowHeight = std::max(rowHeight, b.Height());
        ++next;
      }
      if (placed.empty()) break;
      result.push_back({{"PlateId", plate.at("PlateId")}, {"NestedParts", placed}});
    }
  }
  const TJson out = {{"Result", result}, {"SolidEdgeStartTime", start}, {"SolidEdgeEndTime", FormatDateTime("yyyymmddhhnnss")}};
  TTextFileWriter w;
  if (w.CreateNew(resultPath) != TCreateFileResult::cfCreated || !w.Write(out.dump())) {
    std::cerr << "remote-loopback-peer: cannot write " << resultPath << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: remote-loopback-peer ARCHIVE RESULT SECONDS\n";
    return 2;
  }
  try {
    return Run(argv[1], argv[2]);
  } catch (const TBad& e) {
    std::cerr << "remote-loopback-peer: " << e.Text << "\n";
    return 3;
  } catch (const std::exception& e) {
    std::cerr << "remote-loopback-peer: error: " << e.what() << "\n";
  }
  return 1;
}
