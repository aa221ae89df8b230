// Corner vertices, point-in-piece tests, piece areas and simplification of TPathUtils, and the
// position routines of AutoNestAlgo (PathPosition.h).
#include "platform/geometry/PathPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// The vertex that maximises First (a coordinate times ±1) and, among the vertices within tol of
// that maximum, maximises Second; the first in path order on a full tie.
template <typename F, typename S>
TIntPoint Corner(const TPath& path, std::int32_t& index, TCInt tol, F first, S second) {
  index = -1;
  if (path.empty()) return TIntPoint(0, 0);
  // With a negative tolerance even the best vertex would fail the band test below, index would
  // stay −1 and the final lookup would have no vertex.
  tol = std::max<TCInt>(tol, 0);
  TCInt best1 = first(path.front());
  // The maximum must be known before the second pass, so that the band is measured from the true
  // extreme and not from whichever vertex came first.
  for (const TIntPoint& p : path) best1 = std::max(best1, first(p));
  for (std::size_t i = 0; i < path.size(); ++i) {
    const TIntPoint& p = path[i];
    if (best1 - first(p) > tol) continue;
    // Left-top with tolerance 100 on (0,0), (60,500), (150,900): the last is 150 off the left edge
    // and drops out, and of the other two (60,500) is higher and wins. The strict comparison keeps
    // the earlier vertex on a tie.
    if (index < 0 || second(p) > second(path[static_cast<std::size_t>(index)])) index = static_cast<std::int32_t>(i);
  }
  return path[static_cast<std::size_t>(index)];
}

bool BoxHolds(const TIntRect& r, const TIntPoint& p) {
  // Borders belong to the box, so a point on a path's extreme edge still reaches the exact test.
  // IntBoundbox stores the least Y in top and the greatest in bottom.
  return p.X >= r.left && p.X <= r.right && p.Y >= r.top && p.Y <= r.bottom;
}

// The shared body of both point-in-piece forms; boxes may be null.
int PointInPieces(const TIntPoint& p, const TPaths& paths, const std::vector<TIntRect>* boxes, std::int32_t& index) {
  index = -1;
  int inside = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (boxes != nullptr && !BoxHolds((*boxes)[i], p)) continue;
    const int r = ClipperLib::PointInPolygon(p, paths[i]);
    if (r < 0) {
      index = static_cast<std::int32_t>(i);
      // The border of one path settles the answer whatever the other paths say, so index names
      // that path and later ones are not looked at.
      return -1;
    }
    if (r > 0) {
      // Parity makes holes work without looking at orientation: a point inside an outer ring and
      // its hole toggles to 1 and back to 0. Inside an island listed after both it ends at 1, with
      // index on the island.
      inside ^= 1;
      index = static_cast<std::int32_t>(i);
    }
  }
  // An even count leaves index on the last path that held the point; it is reset so that outside
  // goes with −1.
  if (inside == 0) index = -1;
  return inside;
}

}  // namespace

TIntPoint TPathUtils::TopLeftPoint(const TPath& path, std::int32_t& index, TCInt tolerance) {
  // The first function ranks the vertices and the second decides within the tolerance band. Y
  // grows upward, and a least coordinate is sought as the greatest negated one. So TopLeftPoint
  // starts from the highest Y, while LeftTopPoint starts from the least X; on a slanted outline
  // the two can name different vertices.
  return Corner(path, index, tolerance, [](const TIntPoint& p) { return p.Y; }, [](const TIntPoint& p) { return -p.X; });
}
TIntPoint TPathUtils::LeftTopPoint(const TPath& path, std::int32_t& index, TCInt tolerance) {
  return Corner(path, index, tolerance, [](const TIntPoint& p) { return -p.X; }, [](const TIntPoint& p) { return p.Y; });
}
TIntPoint TPathUtils::BottomLeftPoint(const TPath& path, std::int32_t& index, TCInt tolerance) {
  return Corner(path, index, tolerance, [](const TIntPoint& p) { return -p.Y; }, [](const TIntPoint& p) { return -p.X; });
}
TIntPoint TPathUtils::LeftBottomPoint(const TPath& path, std::int32_t& index, TCInt tolerance) {
  return Corner(path, index, tolerance, [](const TIntPoint& p) { return -p.X; }, [](const TIntPoint& p) { return -p.Y; });
}
TIntPoint TPathUtils::TopRightPoint(const TPath& path, std::int32_t& index, TCInt tolerance) {
  return Corner(path, index, tolerance, [](const TIntPoint& p) { return p.Y; }, [](const TIntPoint& p) { return p.X; });
}
TIntPoint TPathUtils::RightTopPoint(const TPath& path, std::int32_t& index, TCInt tolerance) {
  return Corner(path, index, tolerance, [](const TIntPoint& p) { return p.X; }, [](const TIntPoint& p) { return p.Y; });
}
TIntPoint TPathUtils::RightBottomPoint(const TPath& path, std::int32_t& index, TCInt tolerance) {
  return Corner(path, index, tolerance, [](const TIntPoint& p) { return p.X; }, [](const TIntPoint& p) { return -p.Y; });
}

TIntPoint TPathUtils::BottomRightPoint(const TPath& path, std::int32_t& index, TCInt tolerance) {
  return Corner(path, index, tolerance, [](const TIntPoint& p) { return -p.Y; }, [](const TIntPoint& p) { return p.X; });
}

int TPathUtils::PointInPolygons(const TIntPoint& p, const TPaths& paths, std::int32_t& index) {
  return PointInPieces(p, paths, nullptr, index);
}

int TPathUtils::PointInPolygons(const TIntPoint& p, const TPaths& paths, const std::vector<TIntRect>& boxes,
                                std::int32_t& index) {
  // Box i stands for path i in the shared body, so lists of different length would pair wrong
  // boxes or read past the end.
  if (boxes.size() != paths.size()) throw ENestError("Error in FUNC[PointInPolygons]");
  return PointInPieces(p, paths, &boxes, index);
}

double TPathUtils::Area(const TPaths& piece, int mode) {
  double sum = 0.0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const double a = Area(piece[i]);
    // Mode 0 trusts the ring directions, other modes trust the order. An outer ring of 100 with a
    // hole stored as +20 gives 120 in mode 0 and 80 otherwise; with the hole stored as −20 both
    // give 80.
    if (mode == 0) {
      sum += a;
    } else {
      sum += i == 0 ? std::fabs(a) : -std::fabs(a);
    }
  }
  return sum;
}

TPaths TPathUtils::SimplifyTPaths(const TPaths& paths, double tolerance) {
  TPaths out;
  out.reserve(paths.size());
  for (const TPath& path : paths) {
    TPath s = DPSimplify(path, tolerance, true);
    // A ring reduced below three points is left out, so positions in the result need not match
    // those in the input.
    if (s.size() >= 3) out.push_back(std::move(s));
  }
  return out;
}

namespace AutoNestAlgo {

TPath LeftTopPoint(const TPathsList& pieces, bool flag, double width) {
  TPath points;
  points.reserve(pieces.size());
  for (const TPaths& piece : pieces) {
    if (piece.empty() || piece.front().empty()) {
      // A placeholder keeps the result parallel to the pieces: entry i belongs to piece i.
      points.emplace_back(0, 0);
      continue;
    }
    const TPath& outer = piece.front();
    std::int32_t index = -1;
    if (!flag) {
      points.push_back(TPathUtils::LeftTopPoint(outer, index, 100));
      continue;
    }
    // Width is in model units and must be converted before it can serve as a vertex tolerance; a
    // negative width acts as 0. The 100 used without the flag is already in integer units.
    const TCInt band = std::max<TCInt>(ToIntCoord(width), 0);
    points.push_back(TPathUtils::LeftTopPoint(outer, index, band));
  }
  return points;
}

TVPoint2DList LeftmostPoints(const TPath& points, bool flag, std::vector<std::int32_t>& indices) {
  indices.clear();
  TVPoint2DList out;
  if (points.empty()) return out;
  const TCInt tol = flag ? 100 : 1000;
  TCInt left = points.front().X;
  for (const TIntPoint& p : points) left = std::min(left, p.X);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Measured from the true least X, not from point to point. For X values 0, 80 and 900 the flag
    // keeps the first two, and without it all three stay. Entry k of indices gives the source of
    // entry k of the result.
    if (points[i].X - left > tol) continue;
    indices.push_back(static_cast<std::int32_t>(i));
    out.push_back(TPathUtils::CreatePoint2D(points[i]));
  }
  return out;
}

std::int32_t BigestOne(const TPathsList& pieces) {
  std::int32_t best = -1;
  // Starting below zero lets a piece of area 0, even an empty one, beat "none", so −1 is returned
  // just for an empty list.
  double bestArea = -1.0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const double a = pieces[i].empty() ? 0.0 : std::fabs(TPathUtils::Area(pieces[i].front()));
    if (a > bestArea) {
      bestArea = a;
      best = static_cast<std::int32_t>(i);
    }
  }
  return best;
}

bool ANFPIsolate(const TPathsList& pieces, std::int32_t index, double length) {
  if (index < 0 || static_cast<std::size_t>(index) >= pieces.size()) return false;
  const TPaths& own = pieces[static_cast<std::size_t>(index)];
  if (own.empty() || own.front().empty()) return false;
  // The growth is applied to this piece's box alone, so length is the whole gap required between
  // two boxes, not half of it.
  const TCInt grow = std::max<TCInt>(ToIntCoord(length), 0);
  TIntRect r = TPathUtils::IntBoundbox(own.front());
  r.left -= grow;
  r.right += grow;
  r.top -= grow;
  r.bottom += grow;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (static_cast<std::int32_t>(i) == index || pieces[i].empty() || pieces[i].front().empty()) continue;
    const TIntRect b = TPathUtils::IntBoundbox(pieces[i].front());
    // Touching boxes count as meeting. With a right side of 1000000 and a length of 1, the grown
    // side is at 1100000: a box starting there still meets it, one starting at 1100001 does not.
    // Boxes may meet although the outlines are apart, so false does not prove contact.
    if (b.left <= r.right && b.right >= r.left && b.top <= r.bottom && b.bottom >= r.top) return false;
  }
  return true;
}

TIntPoint TopLeftPoint(const TPath& path, TCInt x, TCInt width, std::int32_t& index) {
  index = -1;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const TIntPoint& p = path[i];
    // The band reaches width to both sides of x. A negative width admits no vertex, and the answer
    // is then index −1.
    if (std::llabs(static_cast<long long>(p.X - x)) > width) continue;
    if (index < 0) {
      index = static_cast<std::int32_t>(i);
      continue;
    }
    const TIntPoint& b = path[static_cast<std::size_t>(index)];
    if (p.Y > b.Y || (p.Y == b.Y && p.X < b.X)) index = static_cast<std::int32_t>(i);
  }
  return index < 0 ? TIntPoint(0, 0) : path[static_cast<std::size_t>(index)];
}

TIntPoint TopLeftCornerPoint(const TPath& path, TCInt band, std::int32_t& index) {
  if (band < 0) band = 0;
  return Corner(path, index, band, [](const TIntPoint& p) { return p.Y; }, [](const TIntPoint& p) { return -p.X; });
}

TIntPoint TopLeftPointBigger(const TPath& path, TCInt y, std::int32_t& index) {
  index = -1;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const TIntPoint& p = path[i];
    // The limit is exact and inclusive. With y = 100, (5,90) is out although it is farthest left,
    // and (20,300) beats (20,100) by height.
    if (p.Y < y) continue;
    if (index < 0) {
      index = static_cast<std::int32_t>(i);
      continue;
    }
    const TIntPoint& b = path[static_cast<std::size_t>(index)];
    if (p.X < b.X || (p.X == b.X && p.Y > b.Y)) index = static_cast<std::int32_t>(i);
  }
  // (0, 0) can also be a real vertex, so index is what tells a caller whether one was found.
  return index < 0 ? TIntPoint(0, 0) : path[static_cast<std::size_t>(index)];
}

// Between two neighbouring vertex lines a chord's length changes linearly, so its greatest value
// is reached at a vertex line and no other lines need testing.
double MaxIntersectLength(const TPath& path, double /*width*/, int direction, TPoint2D& p1, TPoint2D& p2) {
  p1 = p2 = TPoint2D();
  if (path.size() < 3) return 0.0;
  const bool vertical = direction == 0;
  TCInt bestLen = 0;
  for (const TIntPoint& v : path) {
    const TCInt line = vertical ? v.X : v.Y;
    std::vector<std::int64_t> cuts = vertical ? TPathUtils::CalcYByX(path, line) : TPathUtils::CalcXByY(path, line);
    // The vertices on the line too, so that stretches of the boundary along it count as chords.
    for (const TIntPoint& q : path)
      if ((vertical ? q.X : q.Y) == line) cuts.push_back(vertical ? q.Y : q.X);
    std::sort(cuts.begin(), cuts.end());
    // A vertex on the line can come in both as a crossing and as a vertex; the duplicates must go,
    // or intervals of zero length would enter the runs.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Runs of consecutive intervals whose middles lie inside form one chord.
    std::size_t k = 0;
    while (k + 1 < cuts.size()) {
      std::size_t end = k;
      while (end + 1 < cuts.size()) {
        // No cut lies between neighbours, so the middle speaks for the whole interval. Half the
        // difference is added to the lower end, since the sum of both ends could overflow. A
        // middle on the border counts as inside.
        const TCInt mid = cuts[end] + (cuts[end + 1] - cuts[end]) / 2;
        const TIntPoint m = vertical ? TIntPoint(line, mid) : TIntPoint(mid, line);
        if (ClipperLib::PointInPolygon(m, path) == 0) break;
        ++end;
      }
      if (end > k && cuts[end] - cuts[k] > bestLen) {
        bestLen = cuts[end] - cuts[k];
        p1 = TPathUtils::CreatePoint2D(vertical ? TIntPoint(line, cuts[k]) : TIntPoint(cuts[k], line));
        p2 = TPathUtils::CreatePoint2D(vertical ? TIntPoint(line, cuts[end]) : TIntPoint(cuts[end], line));
      }
      // Cuts 0, 10, 30, 50 with the gap 10–30 outside: the run from 0 ends at 10, the start at 10
      // gains nothing and moves on by one, and 30–50 gives the chord of 20. The step by one is
      // what keeps the loop moving.
      k = end > k ? end : k + 1;
    }
  }
  return FromIntCoord(bestLen);
}

TVPoint2DList RightBottomPoint(const TPathsList& pieces) {
  TVPoint2DList points;
  points.reserve(pieces.size());
  for (const TPaths& piece : pieces) {
    std::int32_t index = -1;
    const bool none = piece.empty() || piece.front().empty();
    points.push_back(none ? TPoint2D() : TPathUtils::CreatePoint2D(TPathUtils::RightBottomPoint(piece.front(), index, 100)));
  }
  return points;
}

std::int32_t LeftmostofTopLeft(const TPathsList& pieces, TPoint2D& point) {
  std::int32_t best = -1;
  TIntPoint bestPoint;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty() || pieces[i].front().empty()) continue;
    std::int32_t index = -1;
    // Two stages: each piece first offers its own top-left vertex, and the least X is sought among
    // those. A piece that reaches farther left lower down does not win by that.
    const TIntPoint p = TPathUtils::TopLeftPoint(pieces[i].front(), index, 100);
    if (best < 0 || p.X < bestPoint.X || (p.X == bestPoint.X && p.Y > bestPoint.Y)) {
      best = static_cast<std::int32_t>(i);
      bestPoint = p;
    }
  }
  if (best >= 0) point = TPathUtils::CreatePoint2D(bestPoint);
  return best;
}

std::int32_t FindNfpIn(const TPathsList& pieces, const TIntPoint& point) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::int32_t index = -1;
    // Both border (−1) and inside (1) count as holding the point, so on a border shared by two
    // pieces the lower index is returned.
    if (TPathUtils::PointInPolygons(point, pieces[i], index) != 0) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t LeftTopPoint(const TPath& path, TCInt tolerance) {
  std::int32_t index = -1;
  TPathUtils::LeftTopPoint(path, index, tolerance);
  return index;
}

bool IsRectangle(const TPath& path) {
  // The corners: vertices where the path turns (exact), across the closing edge.
  TPath v;
  for (const TIntPoint& p : path)
    if (v.empty() || !(p == v.back())) v.push_back(p);
  while (v.size() > 1 && v.back() == v.front()) v.pop_back();
  TPath corners;
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n && n >= 3; ++i) {
    const TIntPoint& a = v[(i + n - 1) % n];
    const TIntPoint& b = v[i];
    const TIntPoint& c = v[(i + 1) % n];
    // Cross and dot of the incoming and outgoing edge. On a side (0,0), (5,0), (10,0) the middle
    // vertex has cross 0 and dot 25, so it is dropped. Repeated vertices had to go first, as a
    // zero edge makes both products 0.
    const __int128 cross = static_cast<__int128>(b.X - a.X) * (c.Y - b.Y) - static_cast<__int128>(b.Y - a.Y) * (c.X - b.X);
    const __int128 dot = static_cast<__int128>(b.X - a.X) * (c.X - b.X) + static_cast<__int128>(b.Y - a.Y) * (c.Y - b.Y);
    if (cross != 0 || dot < 0) corners.push_back(b);  // straight on vertices go, turning-back ones stay
  }
  if (corners.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const TIntPoint& a = corners[i];
    const TIntPoint& b = corners[(i + 1) % 4];
    // Exact, without tolerance: a side that is one unit off its axis already makes the answer
    // false.
    if (a.X != b.X && a.Y != b.Y) return false;
  }
  // Four axis-parallel sides that alternate in direction and close: a rectangle of area.
  const TIntRect box = TPathUtils::IntBoundbox(corners);
  if (box.left == box.right || box.top == box.bottom) return false;
  for (const TIntPoint& c : corners)
    if ((c.X != box.left && c.X != box.right) || (c.Y != box.top && c.Y != box.bottom)) return false;
  return corners[0].X != corners[2].X && corners[0].Y != corners[2].Y;
}

}  // namespace AutoNestAlgo

}  // namespace quorvan
