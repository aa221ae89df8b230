/*
 * Writes outlines as text records into debug files whose names are claimed first and whose content
 * is written last. Output asks Create for a new file in the debug folder, lets WriteToFile gather
 * the records in the memory stream, then calls Close to put the text on disk. Until then the file
 * exists but is empty. Writers share only the suffix counter.
 */
#include "platform/geometry/GeometryLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace quorvan {

namespace {

// One counter serves all base names, so the numbers seen for a single name can have gaps.
std::atomic<std::uint64_t> GSuffix{0};

// to_chars ignores the stream's locale and precision, so the decimal separator is a point whatever
// the caller set. It adds no terminating zero, hence the length from res.ptr.
void PutNumber(std::ostream& out, double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.write(buf, res.ptr - buf);
}

// The colour is one field of a space-separated record; a blank or line break in it would shift the
// fields after it, so "light blue" becomes "light_blue".
std::string SafeColour(const std::string& colour) {
  std::string c = colour.empty() ? std::string("#000000") : colour;
  for (char& ch : c) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '#' ||
              ch == '_' || ch == '-';
    if (!ok) ch = '_';
  }
  return c;
}

void WriteRing(std::ostream& out, const TVPoint2DList& pts, const std::string& colour, bool filled) {
  out << "polyline " << colour << ' ' << (filled ? 1 : 0) << ' ' << pts.size() << '\n';
  for (const auto& p : pts) {
    PutNumber(out, p.x);
    out << ' ';
    PutNumber(out, p.y);
    out << '\n';
  }
}

}  // namespace

std::string TGeometryLog::DebugFolder() {
  const char* v = std::getenv(SwitchVariable);
  if (v == nullptr || *v == '\0') return {};
  struct stat st {};
  if (::stat(v, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return v;
}

std::string TGeometryLog::SafeName(const std::string& name) {
  std::string s = name;
  std::size_t cut = s.find_last_of("/\\");
  if (cut != std::string::npos) s = s.substr(cut + 1);
  for (char& ch : s) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
              ch == '-' || ch == '#' || ch == '.';
    if (!ok) ch = '_';
  }
  // Runs after the cut and the replacement: "a/..b c" has become "..b_c" by now and leaves as
  // "__b_c".
  for (char& ch : s) {
    if (ch != '.') break;
    ch = '_';
  }
  if (s.size() > 100) s.resize(100);
  if (s.empty()) s = "geometry";
  return s;
}

std::unique_ptr<TDebugGeometryFile> TDebugGeometryFile::Create(const std::string& name) {
  const std::string folder = TGeometryLog::DebugFolder();
  if (folder.empty()) return nullptr;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return nullptr;
  const std::string base = TGeometryLog::SafeName(name);
  std::unique_ptr<TDebugGeometryFile> result;
  // The exclusive open itself tests whether a name is free, so two writers cannot both claim it.
  // With "part.txt" present and the counter at 0, the second attempt tries "part~1.txt".
  for (int attempt = 0; attempt < 1000 && !result; ++attempt) {
    std::string file = attempt == 0 ? base + ".txt" : base + "~" + std::to_string(GSuffix.fetch_add(1) + 1) + ".txt";
    const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      result.reset(new TDebugGeometryFile(fd, folder + "/" + file));
      result->FText << "# quorvan debug geometry: " << base << '\n';
    } else if (errno != EEXIST) {
      // Another name would not cure errors such as a missing permission.
      break;
    }
  }
  ::close(dir);
  return result;
}

TDebugGeometryFile::~TDebugGeometryFile() {
  try {
    Close();
  } catch (...) {
  }
}

bool TDebugGeometryFile::Close() {
  if (FFd < 0) return false;
  const std::string text = FText.str();
  const char* p = text.data();
  std::size_t left = text.size();
  bool ok = true;
  while (left > 0) {
    // write may take fewer bytes than asked, so p and left advance by what was taken; an
    // interrupted call is repeated.
    ssize_t w = ::write(FFd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  // close can still report a failed write. FFd is cleared either way, so the destructor's call
  // finds nothing to do.
  if (::close(FFd) != 0) ok = false;
  FFd = -1;
  return ok;
}

void TGeometryLog::WriteToFile(const std::vector<TVPolyline2D>& polylines, std::ostream& out, const std::string& colour,
                               bool filled) {
  const std::string c = SafeColour(colour);
  for (const auto& pl : polylines) WriteRing(out, pl.Points(), c, filled);
}

void TGeometryLog::WriteToFile(const TVHPolygonList& polygons, std::ostream& out, const std::string& colour,
                               bool filled) {
  const std::string c = SafeColour(colour);
  for (const auto& poly : polygons)
    for (const auto& ring : poly.Rings()) WriteRing(out, ring.Points(), c, filled);
}

void TGeometryLog::WriteToFile(const TPaths& paths, std::ostream& out, const std::string& colour, bool filled) {
  const std::string c = SafeColour(colour);
  for (const auto& path : paths) {
    TVPoint2DList pts;
    pts.reserve(path.size());
    // Division gives the nearest double of the model value (1.5, not 1.5000000000000002).
    for (const auto& q : path)
      pts.emplace_back(static_cast<double>(q.X) / IntScale, static_cast<double>(q.Y) / IntScale);
    WriteRing(out, pts, c, filled);
  }
}

namespace {

// Shared body of the overloads; the element type of the list selects the matching WriteToFile.
template <class L>
std::string Output(const L& list, const std::string& name) {
  auto f = TDebugGeometryFile::Create(name);
  if (!f) return {};
  TGeometryLog::WriteToFile(list, f->Stream(), "#000000", false);
  std::string file = f->FileName();
  return f->Close() ? file : std::string();
}

}  // namespace

std::string TGeometryLog::OutputDebugGeometry(const std::vector<TVPolyline2D>& polylines, const std::string& name) {
  return Output(polylines, name);
}

std::string TGeometryLog::OutputDebugGeometry(const TVHPolygonList& polygons, const std::string& name) {
  return Output(polygons, name);
}

std::string TGeometryLog::OutputDebugGeometry(const TPaths& paths, const std::string& name) {
  return Output(paths, name);
}

}  // namespace quorvan
