#include "platform/dxf/DxfReader.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <utility>

#include "platform/geometry/Point2D.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double ChainTol = 1e-6;

std::string PointText(const TPoint2D& p) {
  std::ostringstream s;
  s.precision(10);
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

[[noreturn]] void Fail(const std::string& name, const std::string& what) {
  throw ENestError("DXF file \"" + name + "\": " + what);
}

// Collects the elements of the entities: every entity gives one chain of elements.
class TDxfCollector : public DL_CreationAdapter {
 public:
  std::vector<TLABPolyline> Chains;

  void addLine(const DL_LineData& d) override {
    FlushPolyline();
    TPoint2D a(d.x1, d.y1), b(d.x2, d.y2);
    if (a.DistanceTo(b) <= ChainTol) return;
    TLABPolyline c;
    c.AddLine(a, b);
    Chains.push_back(std::move(c));
  }

  void addArc(const DL_ArcData& d) override {
    FlushPolyline();
    if (!(d.radius > 0.0)) return;
    // DXF arcs run counter-clockwise from angle1 to angle2 (degrees).
    double sweep = std::fmod(d.angle2 - d.angle1, 360.0);
    if (sweep <= 0.0) sweep += 360.0;
    TLABPolyline c;
    c.Add(TLABSegment::Arc(TPoint2D(d.cx, d.cy), d.radius, d.angle1 * std::numbers::pi / 180.0,
                           sweep * std::numbers::pi / 180.0));
    Chains.push_back(std::move(c));
  }

  void addCircle(const DL_CircleData& d) override {
    FlushPolyline();
    if (!(d.radius > 0.0)) return;
    Chains.push_back(TLABPolyline::Circle(TPoint2D(d.cx, d.cy), d.radius, true));
  }

  void addPolyline(const DL_PolylineData& d) override {
    FlushPolyline();
    FInPolyline = true;
    FClosed = (d.flags & 1) != 0;
  }

  void addVertex(const DL_VertexData& d) override {
    if (!FInPolyline) return;
    FVertices.push_back({TPoint2D(d.x, d.y), d.bulge});
  }

  void endSequence() override { FlushPolyline(); }

  void FlushPolyline() {
    if (!FInPolyline) return;
    FInPolyline = false;
    TLABPolyline c;
    const std::size_t n = FVertices.size();
    const std::size_t edges = FClosed ? n : (n == 0 ? 0 : n - 1);
    for (std::size_t i = 0; i < edges; ++i) {
      const TVertex& v = FVertices[i];
      const TPoint2D& b = FVertices[(i + 1) % n].p;
      if (v.p.DistanceTo(b) <= ChainTol) continue;
      c.Add(Element(v.p, b, v.bulge));
    }
    FVertices.clear();
    if (!c.Empty()) Chains.push_back(std::move(c));
  }

 private:
  struct TVertex {
    TPoint2D p;
    double bulge;
  };

  // The element from a to b with the given bulge (tan of a quarter of the included angle,
  // positive counter-clockwise).
  static TLABSegment Element(const TPoint2D& a, const TPoint2D& b, double bulge) {
    if (std::fabs(bulge) < 1e-12) return TLABSegment::Line(a, b);
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The centre lies on the chord's perpendicular, to the left of a->b for a counter-clockwise
    // arc of less than half a turn.
    const double k = (1.0 - bulge * bulge) / (4.0 * bulge);
    const TPoint2D centre((a.x + b.x) / 2.0 - dy * k, (a.y + b.y) / 2.0 + dx * k);
    return TLABSegment::ArcByPoints(a, b, centre, bulge > 0.0);
  }

  bool FInPolyline = false;
  bool FClosed = false;
  std::vector<TVertex> FVertices;
};

bool Meets(const TPoint2D& a, const TPoint2D& b) { return a.DistanceTo(b) <= ChainTol; }

void Append(TLABPolyline& chain, const TLABPolyline& next) {
  for (const TLABSegment& s : next.Segments()) chain.Add(s);
}

TLABPolyline Reversed(TLABPolyline c) {
  c.Reverse();
  return c;
}

}  // namespace

TLABHPolygon ChainDxfElements(std::vector<TLABPolyline> chains, const std::string& name) {
  std::vector<TLABPolyline> loops;
  std::vector<bool> used(chains.size(), false);
  for (std::size_t i = 0; i < chains.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    TLABPolyline chain = chains[i];
    // Grow the chain at its end, then at its start, until it closes or nothing meets it.
    bool grown = true;
    while (!chain.IsClosed(ChainTol) && grown) {
      grown = false;
      for (std::size_t j = 0; j < chains.size() && !grown; ++j) {
        if (used[j]) continue;
        const TLABPolyline& c = chains[j];
        if (Meets(chain.EndPoint(), c.StartPoint())) {
          Append(chain, c);
        } else if (Meets(chain.EndPoint(), c.EndPoint())) {
          Append(chain, Reversed(c));
        } else if (Meets(chain.StartPoint(), c.EndPoint())) {
          TLABPolyline joined = c;
          Append(joined, chain);
          chain = std::move(joined);
        } else if (Meets(chain.StartPoint(), c.StartPoint())) {
          TLABPolyline joined = Reversed(c);
          Append(joined, chain);
          chain = std::move(joined);
        } else {
          continue;
        }
        used[j] = true;
        grown = true;
      }
    }
    if (!chain.ConnectHeadTail(ChainTol))
      Fail(name, "open chain of elements from " + PointText(chain.StartPoint()) + " to " +
                     PointText(chain.EndPoint()));
    loops.push_back(std::move(chain));
  }
  if (loops.empty()) Fail(name, "no closed loop");
  double points = 0.0;
  // A closed loop's last point is its first: not counted.
  for (const TLABPolyline& loop : loops) points += loop.LinePointCount(DxfChordTolerance) - 1.0;
  if (!(points <= static_cast<double>(DxfMaxOutlinePoints)))
    Fail(name, "its arcs flattened would take " + (std::isfinite(points) ? Format("%.0f", points) : "unbounded") +
                   " points, more than the " + std::to_string(DxfMaxOutlinePoints) + " an outline may have");

  std::size_t outer = 0;
  for (std::size_t i = 1; i < loops.size(); ++i)
    if (std::fabs(loops[i].Area()) > std::fabs(loops[outer].Area())) outer = i;
  const TVPolyline2D outerLines = loops[outer].GetLines(DxfChordTolerance);
  TLABHPolygon result(loops[outer]);
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (i == outer) continue;
    // A hole lies inside the outer loop: test a point of its chorded form away from its vertices.
    const TVPolyline2D lines = loops[i].GetLines(DxfChordTolerance);
    bool inside = true;
    for (std::size_t k = 0; k + 1 < lines.Count() && inside; ++k) {
      const TPoint2D mid((lines[k].x + lines[k + 1].x) / 2.0, (lines[k].y + lines[k + 1].y) / 2.0);
      if (outerLines.PointRelation(mid, 1e-9) == prOutside) inside = false;
    }
    if (!inside) Fail(name, "a closed loop near " + PointText(loops[i].StartPoint()) + " lies outside the outer loop");
    result.Add(std::move(loops[i]));
  }
  result.SetIsClockwise(false);
  return result;
}

namespace {

// Group codes whose values are real numbers.
bool IsRealCode(long code) {
  return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
         (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
}

// Whether a value is a finite decimal number as the library reads it (a comma stands for the
// point; blanks around are stripped). The library reads "nan", "inf" and any other text as 0.
bool IsFiniteReal(std::string v) {
  const std::size_t first = v.find_first_not_of(" \t\r");
  if (first == std::string::npos) return false;
  v = v.substr(first, v.find_last_not_of(" \t\r") - first + 1);
  std::replace(v.begin(), v.end(), ',', '.');
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    return i - from;
  };
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < v.size() && v[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == v.size() && std::isfinite(std::strtod(v.c_str(), nullptr));
}

// The library reads a line into a buffer of DxfMaxLineLength characters and never gets past one
// that does not fit (a carriage return counts), nor past a NUL byte. It reads the text as pairs of
// lines, a group code and its value, and takes a real value it cannot read as 0.
void PreScanDxf(const std::string& text, const std::string& name) {
  std::size_t line = 1, start = 0;
  long code = -1;  // the group code of the value on this line (even lines), or -1
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size() || text[i] == '\n';
    if (!end && text[i] == '\0') Fail(name, "line " + std::to_string(line) + ": a NUL byte");
    if (i - start >= DxfMaxLineLength)
      Fail(name, "line " + std::to_string(line) + ": " + std::to_string(DxfMaxLineLength) + " characters or more");
    if (end) {
      const std::string content = text.substr(start, i - start);
      if (line % 2 == 1) {
        char* stop = nullptr;
        const long c = std::strtol(content.c_str(), &stop, 10);
        code = stop != content.c_str() ? c : -1;
      } else if (IsRealCode(code) && !IsFiniteReal(content)) {
        Fail(name, "line " + std::to_string(line) + ": expected a finite number");
      }
      ++line;
      start = i + 1;
    }
  }
}

}  // namespace

TLABHPolygon ReadDxfOutline(std::istream& in, const std::string& name) {
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) Fail(name, "cannot be read");
  const std::string text = buffer.str();
  PreScanDxf(text, name);
  std::istringstream checked(text);
  TDxfCollector collector;
  DL_Dxf dxf;
  bool ok = false;
  try {
    ok = dxf.in(checked, &collector);
  } catch (const std::exception& e) {
    Fail(name, std::string("cannot be read: ") + e.what());
  }
  if (!ok) Fail(name, "cannot be read");
  collector.FlushPolyline();
  return ChainDxfElements(std::move(collector.Chains), name);
}

TLABHPolygon ReadDxfOutline(const std::string& path) {
  // The system would open the path cut at the NUL.
  if (path.find('\0') != std::string::npos) {
    std::string shown = path;
    for (std::size_t k = shown.find('\0'); k != std::string::npos; k = shown.find('\0', k))
      shown.replace(k, 1, "\\0");
    Fail(shown, "the path holds a NUL character");
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Fail(path, std::string("cannot be opened: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail(path, "not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, std::string("cannot be opened: ") + std::strerror(errno));
  return ReadDxfOutline(in, path);
}

}  // namespace quorvan
