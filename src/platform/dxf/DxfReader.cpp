#include "platform/dxf/DxfReader.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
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

// The points of a chain's elements in the polygon form, its closing repetition not counted (the
// same for a chain and for the loop it ends in: every element counts alone).
double ChainPoints(const TLABPolyline& c) { return c.Empty() ? 0.0 : c.LinePointCount(DxfChordTolerance) - 1.0; }

bool HasArc(const TLABPolyline& c) {
  return std::any_of(c.Segments().begin(), c.Segments().end(), [](const TLABSegment& s) { return s.isArc; });
}

// Refuses an outline of more points than an outline may have.
void CheckPoints(double points, bool arcs, const std::string& name) {
  if (points <= static_cast<double>(DxfMaxOutlinePoints)) return;  // NaN is refused too
  Fail(name, std::string(arcs ? "its arcs flattened" : "its elements") + " would take " +
                 (std::isfinite(points) ? Format("%.0f", points) : "unbounded") + " points, more than the " +
                 std::to_string(DxfMaxOutlinePoints) + " an outline may have");
}

// Collects the elements of the entities: every entity gives one chain of elements. The points of
// the outline are counted as they come; past the limit the elements are only counted.
class TDxfCollector : public DL_CreationAdapter {
 public:
  std::vector<TLABPolyline> Chains;
  double Points = 0.0;
  bool Arcs = false;

  void addLine(const DL_LineData& d) override {
    FlushPolyline();
    TPoint2D a(d.x1, d.y1), b(d.x2, d.y2);
    if (a.DistanceTo(b) <= ChainTol) return;
    TLABPolyline c;
    c.AddLine(a, b);
    Keep(std::move(c));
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
    Keep(std::move(c));
  }

  void addCircle(const DL_CircleData& d) override {
    FlushPolyline();
    if (!(d.radius > 0.0)) return;
    Keep(TLABPolyline::Circle(TPoint2D(d.cx, d.cy), d.radius, true));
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
    if (!c.Empty()) Keep(std::move(c));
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

  void Keep(TLABPolyline c) {
    Points += ChainPoints(c);
    Arcs = Arcs || HasArc(c);
    if (Points <= static_cast<double>(DxfMaxOutlinePoints)) Chains.push_back(std::move(c));
  }

  bool FInPolyline = false;
  bool FClosed = false;
  std::vector<TVertex> FVertices;
};

bool Meets(const TPoint2D& a, const TPoint2D& b) { return a.DistanceTo(b) <= ChainTol; }

bool IsFinite(const TPoint2D& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// An index of the chains' end points: finds the unused chain of least index with an end that meets
// a point. A k-d tree over the finite end points (median splits, the axes in turn) in one array:
// the node of the range [lo, hi) is its middle entry, its subtrees the ranges left and right of
// it. Each node keeps the bounding box of its subtree and the least index of an unused chain in
// it, so that a search passes over boxes out of reach and subtrees of used or later chains. An end
// point that is no finite point meets nothing and is left out.
class TChainEnds {
 public:
  explicit TChainEnds(const std::vector<TLABPolyline>& chains) : FUsed(chains.size(), false) {
    // Every chain takes a point at least, so the point limit bounds their number.
    QV_ASSERT(chains.size() < NoChain, "too many chains for the index of their ends");
    for (std::size_t i = 0; i < chains.size(); ++i)
      for (const TPoint2D& p : {chains[i].StartPoint(), chains[i].EndPoint()})
        if (IsFinite(p)) FNodes.push_back({p, static_cast<std::uint32_t>(i)});
    Build(0, FNodes.size(), 0);
    FPos.assign(chains.size(), {None, None});
    for (std::size_t k = 0; k < FNodes.size(); ++k) {
      std::array<std::size_t, 2>& pos = FPos[FNodes[k].Chain];
      pos[pos[0] == None ? 0 : 1] = k;
    }
  }

  // Marks the chain used.
  void Remove(std::size_t chain) {
    FUsed[chain] = true;
    for (std::size_t pos : FPos[chain])
      if (pos != None) Refresh(0, FNodes.size(), pos);
  }

  // The least index of an unused chain below bound with an end that meets p, else bound.
  std::size_t Find(const TPoint2D& p, std::size_t bound) const {
    if (!IsFinite(p)) return bound;
    std::size_t best = bound;
    Search(0, FNodes.size(), p, best);
    return best;
  }

 private:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);
  static constexpr std::uint32_t NoChain = std::numeric_limits<std::uint32_t>::max();

  struct TNode {
    TPoint2D P;
    std::uint32_t Chain;
    std::uint32_t Least = NoChain;  // least index of an unused chain in the subtree
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;  // bounding box of the subtree
  };

  std::uint32_t Least(std::size_t lo, std::size_t hi) const { return lo < hi ? FNodes[(lo + hi) / 2].Least : NoChain; }

  void Update(std::size_t lo, std::size_t hi) {
    const std::size_t mid = (lo + hi) / 2;
    TNode& n = FNodes[mid];
    n.Least = std::min({FUsed[n.Chain] ? NoChain : n.Chain, Least(lo, mid), Least(mid + 1, hi)});
  }

  void Build(std::size_t lo, std::size_t hi, int axis) {
    if (lo >= hi) return;
    const std::size_t mid = (lo + hi) / 2;
    std::nth_element(FNodes.begin() + lo, FNodes.begin() + mid, FNodes.begin() + hi,
                     [axis](const TNode& a, const TNode& b) { return axis == 0 ? a.P.x < b.P.x : a.P.y < b.P.y; });
    Build(lo, mid, 1 - axis);
    Build(mid + 1, hi, 1 - axis);
    TNode& n = FNodes[mid];
    n.X0 = n.X1 = n.P.x;
    n.Y0 = n.Y1 = n.P.y;
    for (const auto& [a, b] : {std::pair{lo, mid}, std::pair{mid + 1, hi}}) {
      if (a >= b) continue;
      const TNode& c = FNodes[(a + b) / 2];
      n.X0 = std::min(n.X0, c.X0);
      n.Y0 = std::min(n.Y0, c.Y0);
      n.X1 = std::max(n.X1, c.X1);
      n.Y1 = std::max(n.Y1, c.Y1);
    }
    Update(lo, hi);
  }

  // Updates the nodes on the way from the range [lo, hi) down to the entry at pos.
  void Refresh(std::size_t lo, std::size_t hi, std::size_t pos) {
    const std::size_t mid = (lo + hi) / 2;
    if (pos < mid) Refresh(lo, mid, pos);
    if (pos > mid) Refresh(mid + 1, hi, pos);
    Update(lo, hi);
  }

  // Whether no point of the node's box can meet p. Sound for every point of the box: its distance
  // from p along each axis, rounded, is at least the box's (subtraction rounds monotonically), and
  // the distance meeting asks for is no less than either (a faithful hypot of the two); the last
  // test widens the tolerance far beyond the rounding of two hypot calls.
  static bool OutOfReach(const TNode& n, const TPoint2D& p) {
    const double dx = std::max({n.X0 - p.x, p.x - n.X1, 0.0});
    const double dy = std::max({n.Y0 - p.y, p.y - n.Y1, 0.0});
    return dx > ChainTol || dy > ChainTol || std::hypot(dx, dy) > ChainTol * (1.0 + 1e-9);
  }

  void Search(std::size_t lo, std::size_t hi, const TPoint2D& p, std::size_t& best) const {
    if (lo >= hi) return;
    const std::size_t mid = (lo + hi) / 2;
    const TNode& n = FNodes[mid];
    if (n.Least >= best || OutOfReach(n, p)) return;
    if (!FUsed[n.Chain] && n.Chain < best && Meets(p, n.P)) best = n.Chain;
    // The subtree of the lesser unused chain first: what it finds bounds the other.
    if (Least(lo, mid) <= Least(mid + 1, hi)) {
      Search(lo, mid, p, best);
      Search(mid + 1, hi, p, best);
    } else {
      Search(mid + 1, hi, p, best);
      Search(lo, mid, p, best);
    }
  }

  std::vector<TNode> FNodes;
  std::vector<bool> FUsed;
  std::vector<std::array<std::size_t, 2>> FPos;  // the entries of each chain's ends
};

// Appends the elements of c to chain, walked backwards when reversed.
void AppendPiece(TLABPolyline& chain, TLABPolyline&& c, bool reversed) {
  if (reversed) c.Reverse();
  for (TLABSegment& s : c.Segments()) chain.Add(s);
}

}  // namespace

TLABHPolygon ChainDxfElements(std::vector<TLABPolyline> chains, const std::string& name) {
  // A chain without elements draws nothing.
  std::erase_if(chains, [](const TLABPolyline& c) { return c.Empty(); });
  // Every element ends in one loop, so the loops' points are known before chaining: refused at once.
  double points = 0.0;
  bool arcs = false;
  for (const TLABPolyline& c : chains) {
    points += ChainPoints(c);
    arcs = arcs || HasArc(c);
  }
  CheckPoints(points, arcs, name);

  // Each loop starts with the first unused chain and grows by the unused chain of least index with
  // an end that meets either of its ends, until it closes or nothing meets it. Of that chain's ends,
  // the first that meets, in the order its start at the loop's end, its end at the loop's end, its
  // end at the loop's start, its start at the loop's start, decides where and which way it is
  // joined. The pieces are gathered and joined once the loop is complete.
  TChainEnds ends(chains);
  std::vector<TLABPolyline> loops;
  std::vector<bool> used(chains.size(), false);
  struct TPiece {
    std::size_t Chain;
    bool Reversed;
  };
  std::vector<TPiece> front, back;  // the pieces put before the first chain (the last one first) and after it
  for (std::size_t i = 0; i < chains.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    ends.Remove(i);
    front.clear();
    back.clear();
    TPoint2D start = chains[i].StartPoint(), end = chains[i].EndPoint();
    while (!end.Equals(start, ChainTol)) {
      const std::size_t atEnd = ends.Find(end, chains.size());
      const std::size_t j = ends.Find(start, atEnd);
      if (j == chains.size()) break;
      const TLABPolyline& c = chains[j];
      if (Meets(end, c.StartPoint())) {
        back.push_back({j, false});
        end = c.EndPoint();
      } else if (Meets(end, c.EndPoint())) {
        back.push_back({j, true});
        end = c.StartPoint();
      } else if (Meets(start, c.EndPoint())) {
        front.push_back({j, false});
        start = c.StartPoint();
      } else {
        front.push_back({j, true});
        start = c.EndPoint();
      }
      used[j] = true;
      ends.Remove(j);
    }
    if (!end.Equals(start, ChainTol))
      Fail(name, "open chain of elements from " + PointText(start) + " to " + PointText(end));
    TLABPolyline chain;
    for (auto p = front.rbegin(); p != front.rend(); ++p) AppendPiece(chain, std::move(chains[p->Chain]), p->Reversed);
    AppendPiece(chain, std::move(chains[i]), false);
    for (const TPiece& p : back) AppendPiece(chain, std::move(chains[p.Chain]), p.Reversed);
    chain.ConnectHeadTail(ChainTol);
    loops.push_back(std::move(chain));
  }
  if (loops.empty()) Fail(name, "no closed loop");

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
  CheckPoints(collector.Points, collector.Arcs, name);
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
