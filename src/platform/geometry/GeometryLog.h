// Debug geometry output: outlines written to text files for inspection, only when switched on.
//
// The switch is the environment variable QUORVAN_DEBUG_GEOMETRY naming an existing folder. When
// it is unset or empty, or names no folder, every routine here does nothing (and writes nothing).
// When it is set, files go into that folder and nowhere else:
// - the name a caller gives is reduced to a plain file name: everything up to the last '/' or '\'
//   is dropped, characters other than letters, digits, '_', '-', '#' and '.' become '_', leading
//   dots become '_', at most 100 characters are kept, and an empty name becomes "geometry";
// - the file is "<name>.txt", or "<name>~<n>.txt" with a process-wide running number n when that
//   exists; it is created new (O_CREAT | O_EXCL, never following a link) with mode 0600, so no
//   existing file is ever opened, overwritten or followed;
// - colours are written as given, with characters other than letters, digits, '#', '_' and '-'
//   replaced by '_' ("#000000" when empty);
// - debug output never fails the work it watches: a file that cannot be written is skipped.
//
// File format (text, one record per outline, coordinates in model units, shortest round-trip form):
//   # quorvan debug geometry: <name>
//   polyline <colour> <filled 0|1> <point count>
//   <x> <y>
//   ...
// Free lines may separate sections. Safe on any thread (each file is written by one writer).
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

// One debug file: created (and its name claimed) by Create, its text gathered in memory and written
// when it is closed or destroyed.
class TDebugGeometryFile {
 public:
  // None when the switch is off or the file cannot be created.
  static std::unique_ptr<TDebugGeometryFile> Create(const std::string& name);
  ~TDebugGeometryFile();
  TDebugGeometryFile(const TDebugGeometryFile&) = delete;
  TDebugGeometryFile& operator=(const TDebugGeometryFile&) = delete;

  std::ostream& Stream() { return FText; }
  // Writes the text and closes the file; true when all of it was written. Later calls do nothing.
  bool Close();
  // Full path of the file.
  const std::string& FileName() const { return FFileName; }

 private:
  TDebugGeometryFile(int fd, std::string fileName) : FFd(fd), FFileName(std::move(fileName)) {}
  int FFd;
  std::string FFileName;
  std::ostringstream FText;
};

struct TGeometryLog {
  static constexpr const char* SwitchVariable = "QUORVAN_DEBUG_GEOMETRY";
  // The debug folder, empty when the switch is off.
  static std::string DebugFolder();
  static bool Enabled() { return !DebugFolder().empty(); }
  // The plain file name a given name is reduced to (without the extension).
  static std::string SafeName(const std::string& name);

  // Writes the outlines into a new debug file under the name; answers the file written, empty when
  // none was.
  static std::string OutputDebugGeometry(const std::vector<TVPolyline2D>& polylines, const std::string& name);
  static std::string OutputDebugGeometry(const TVHPolygonList& polygons, const std::string& name);
  static std::string OutputDebugGeometry(const TPaths& paths, const std::string& name);

  // Records of every ring (every path, in model units) into an open stream.
  static void WriteToFile(const std::vector<TVPolyline2D>& polylines, std::ostream& out, const std::string& colour,
                          bool filled);
  static void WriteToFile(const TVHPolygonList& polygons, std::ostream& out, const std::string& colour, bool filled);
  static void WriteToFile(const TPaths& paths, std::ostream& out, const std::string& colour, bool filled);
};

}  // namespace quorvan
