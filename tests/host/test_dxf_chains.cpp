// DXF outlines: chaining elements into loops through the index of their end points gives the loops
// the plain scan of every element per step gives (the same ends meet, the same element is taken
// where several meet); the point limit is applied before any chaining.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dxf/DxfReader.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

constexpr double Tol = 1e-6;

std::string PointText(const TPoint2D& p) {
  std::ostringstream s;
  s.precision(10);
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

bool Meets(const TPoint2D& a, const TPoint2D& b) { return a.DistanceTo(b) <= Tol; }

// The chaining by a scan of every element per step, as the reader chained before it had an index:
// the loop grows by the first unused element (in the order given) with an end that meets one of
// its ends, tried at the loop's end first. The outer loop and holes are chosen as the reader does.
TLABHPolygon ScanChaining(std::vector<TLABPolyline> chains, const std::string& name) {
  auto fail = [&](const std::string& what) { throw ENestError("DXF file \"" + name + "\": " + what); };
  auto append = [](TLABPolyline& chain, const TLABPolyline& next) {
    for (const TLABSegment& s : next.Segments()) chain.Add(s);
  };
  auto reversed = [](TLABPolyline c) {
    c.Reverse();
    return c;
  };
  std::vector<TLABPolyline> loops;
  std::vector<bool> used(chains.size(), false);
  for (std::size_t i = 0; i < chains.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    TLABPolyline chain = chains[i];
    bool grown = true;
    while (!chain.IsClosed(Tol) && grown) {
      grown = false;
      for (std::size_t j = 0; j < chains.size() && !grown; ++j) {
        if (used[j]) continue;
        const TLABPolyline& c = chains[j];
        if (Meets(chain.EndPoint(), c.StartPoint())) {
          append(chain, c);
        } else if (Meets(chain.EndPoint(), c.EndPoint())) {
          append(chain, reversed(c));
        } else if (Meets(chain.StartPoint(), c.EndPoint())) {
          TLABPolyline joined = c;
          append(joined, chain);
          chain = std::move(joined);
        } else if (Meets(chain.StartPoint(), c.StartPoint())) {
          TLABPolyline joined = reversed(c);
          append(joined, chain);
          chain = std::move(joined);
        } else {
          continue;
        }
        used[j] = true;
        grown = true;
      }
    }
    if (!chain.ConnectHeadTail(Tol))
      fail("open chain of elements from " + PointText(chain.StartPoint()) + " to " + PointText(chain.EndPoint()));
    loops.push_back(std::move(chain));
  }
  if (loops.empty()) fail("no closed loop");
  std::size_t outer = 0;
  for (std::size_t i = 1; i < loops.size(); ++i)
    if (std::fabs(loops[i].Area()) > std::fabs(loops[outer].Area())) outer = i;
  const TVPolyline2D outerLines = loops[outer].GetLines(DxfChordTolerance);
  TLABHPolygon result(loops[outer]);
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (i == outer) continue;
    const TVPolyline2D lines = loops[i].GetLines(DxfChordTolerance);
    bool inside = true;
    for (std::size_t k = 0; k + 1 < lines.Count() && inside; ++k) {
      const TPoint2D mid((lines[k].x + lines[k + 1].x) / 2.0, (lines[k].y + lines[k + 1].y) / 2.0);
      if (outerLines.PointRelation(mid, 1e-9) == prOutside) inside = false;
    }
    if (!inside) fail("a closed loop near " + PointText(loops[i].StartPoint()) + " lies outside the outer loop");
    result.Add(std::move(loops[i]));
  }
  result.SetIsClockwise(false);
  return result;
}

// The outline the chaining gives, or its error text.
struct TOutcome {
  std::vector<TLABPolyline> Rings;
  std::string Error;
};

template <class F>
TOutcome OutcomeOf(F chain) {
  TOutcome o;
  try {
    const TLABHPolygon p = chain();
    for (std::size_t i = 0; i < p.Count(); ++i) o.Rings.push_back(p[i]);
  } catch (const ENestError& e) {
    o.Error = e.what();
  }
  return o;
}

// Compares the reader's chaining with the scan; returns the reader's outcome.
TOutcome ExpectSameAsScan(const std::vector<TLABPolyline>& chains, const std::string& what) {
  const TOutcome got = OutcomeOf([&] { return ChainDxfElements(chains, "part.dxf"); });
  const TOutcome want = OutcomeOf([&] { return ScanChaining(chains, "part.dxf"); });
  EXPECT_EQ(got.Error, want.Error) << what;
  EXPECT_EQ(got.Rings.size(), want.Rings.size()) << what;
  if (got.Rings.size() == want.Rings.size()) {
    for (std::size_t i = 0; i < got.Rings.size(); ++i) EXPECT_TRUE(got.Rings[i] == want.Rings[i]) << what << ": ring " << i;
  }
  return got;
}

TLABPolyline Line(double x0, double y0, double x1, double y1) {
  TLABPolyline c;
  c.AddLine(TPoint2D(x0, y0), TPoint2D(x1, y1));
  return c;
}

TLABPolyline Reversed(TLABPolyline c) {
  c.Reverse();
  return c;
}

// The lines of a closed polygon through the points, in their order.
std::vector<TLABPolyline> Lines(const std::vector<TPoint2D>& pts) {
  std::vector<TLABPolyline> r;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const TPoint2D& a = pts[i];
    const TPoint2D& b = pts[(i + 1) % pts.size()];
    r.push_back(Line(a.x, a.y, b.x, b.y));
  }
  return r;
}

std::vector<TLABPolyline> Pick(const std::vector<TLABPolyline>& from, std::initializer_list<int> order) {
  std::vector<TLABPolyline> r;
  for (int i : order) r.push_back(i < 0 ? Reversed(from[-i - 1]) : from[i]);
  return r;
}

TEST(DxfChains, TableOfCasesGivesTheRingsOfTheScan) {
  const std::vector<TLABPolyline> square = Lines({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // A slot of two lines and two half circles, and a polyline of two elements.
  TLABPolyline arcUp, arcDown, polyline;
  arcUp.Add(TLABSegment::ArcByPoints({20, 0}, {20, 10}, {20, 5}, true));
  arcDown.Add(TLABSegment::ArcByPoints({0, 10}, {0, 0}, {0, 5}, true));
  polyline.AddLine({0, 0}, {10, 0});
  polyline.AddLine({10, 0}, {20, 0});
  const std::vector<TLABPolyline> slot = {polyline, arcUp, Line(20, 10, 0, 10), arcDown};
  std::vector<TLABPolyline> holes = Lines({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  for (double x : {10.0, 50.0})
    for (const TLABPolyline& l : Lines({{x, 10}, {x + 20, 10}, {x + 20, 30}, {x, 30}})) holes.push_back(l);

  struct TCase {
    const char* What;
    std::vector<TLABPolyline> Chains;
    std::size_t Rings;    // 0: refused
    std::string Error;    // the error's text after the file name
  };
  const TCase cases[] = {
      {"shuffled lines", Pick(square, {2, 0, 3, 1}), 1, ""},
      {"reversed lines", Pick(square, {-3, 0, -4, -2}), 1, ""},
      {"every line reversed", Pick(square, {-1, -2, -3, -4}), 1, ""},
      {"arcs and a polyline mixed in", Pick(slot, {-4, 2, 0, -2}), 1, ""},
      {"outer ring and holes shuffled", Pick(holes, {7, 1, 10, -6, 3, 11, 0, -9, 4, 2, -10, 6}), 3, ""},
      {"open chain", Pick(square, {0, 2, -2}), 0, "open chain of elements from (0, 0) to (0, 10)"},
      {"two open chains: the first named", {Line(0, 0, 1, 0), Line(5, 5, 6, 5), Line(1, 0, 1, 1)}, 0,
       "open chain of elements from (0, 0) to (1, 1)"},
      {"end at infinity", {Line(0, 0, 1, 0), Line(1, 0, std::numeric_limits<double>::infinity(), 0)}, 0,
       "open chain of elements from (0, 0) to (inf, 0)"},
      // The loop closes when both coordinates of its two ends lie within the tolerance.
      {"closing gap within the tolerance on each axis",
       {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0.9e-6, 0.9e-6)}, 1, ""},
      {"closing gap past the tolerance on one axis",
       {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 1.01e-6, 0)}, 0,
       "open chain of elements from (0, 0) to (1.01e-06, 0)"},
  };
  for (const TCase& c : cases) {
    const TOutcome o = ExpectSameAsScan(c.Chains, c.What);
    EXPECT_EQ(o.Rings.size(), c.Rings) << c.What;
    EXPECT_EQ(o.Error, c.Rings ? "" : "DXF file \"part.dxf\": " + c.Error) << c.What;
    for (const TLABPolyline& r : o.Rings) EXPECT_TRUE(r.IsClosed(0.0)) << c.What;
  }
}

// Where two ends meet the loop's end, the element given first is taken. A square drawn from the
// origin, with a triangle inside it whose corner lies off the origin by (dx, dy) and whose lines
// come before the square's others: where the corner meets the origin, the triangle is taken into
// the square's loop (one ring of seven elements); else it is a hole of its own.
TEST(DxfChains, EndsWithinAndJustPastTheTolerance) {
  struct TCase {
    double Dx, Dy;
    std::size_t Rings;
  };
  const TCase cases[] = {
      {0, 0, 1},        {1e-6, 0, 1},         {0, -1e-6, 1},       {0.7e-6, 0.7e-6, 1},   {-0.6e-6, 0.79e-6, 1},
      {1.0000001e-6, 0, 2}, {0, -1.01e-6, 2}, {0.75e-6, 0.75e-6, 2}, {-0.8e-6, -0.61e-6, 2}, {5e-6, 5e-6, 2},
  };
  for (const TCase& c : cases) {
    const std::string what = "corner off by (" + std::to_string(c.Dx * 1e6) + ", " + std::to_string(c.Dy * 1e6) + ") µm";
    const std::vector<TLABPolyline> square = Lines({{-10, 0}, {0, 0}, {0, 10}, {-10, 10}});
    const std::vector<TLABPolyline> triangle = Lines({{c.Dx, c.Dy}, {-3, 1}, {-1, 3}});
    const std::vector<TLABPolyline> chains = {square[0], triangle[0], triangle[1], triangle[2],
                                              square[1], square[2],   square[3]};
    const TOutcome o = ExpectSameAsScan(chains, what);
    EXPECT_EQ(o.Error, "") << what;
    ASSERT_EQ(o.Rings.size(), c.Rings) << what;
    EXPECT_EQ(o.Rings[0].Count(), c.Rings == 1 ? 7u : 4u) << what;
  }
}

// Random drawings on a small grid: closed walks of lines and half circles whose ends are moved by
// up to 0.8e-6 on each axis (so that some meet and some miss), several walks through the same grid
// points (so that several ends meet at once), cut into polylines, shuffled and partly reversed.
TEST(DxfChains, RandomDrawingsGiveTheRingsOfTheScan) {
  std::mt19937 rng(916);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const double shifts[] = {0.0, 0.0, 0.0, 0.3e-6, -0.3e-6, 0.55e-6, -0.55e-6, 0.8e-6};
  auto jitter = [&](TPoint2D p) {
    if (pick(3) == 0) return p;
    return TPoint2D(p.x + shifts[pick(8)], p.y + shifts[pick(8)]);
  };
  int rings = 0, refused = 0, joined = 0;
  for (int round = 0; round < 1000; ++round) {
    std::vector<TLABSegment> segments;
    std::vector<std::size_t> walkEnds;
    const int walks = 1 + pick(3);
    for (int w = 0; w < walks; ++w) {
      const int n = 2 + pick(5);
      std::vector<TPoint2D> pts;
      while (static_cast<int>(pts.size()) < n) {
        const TPoint2D p(10.0 * pick(3), 10.0 * pick(3));
        if (pts.empty() || !p.Equals(pts.back(), 1.0)) pts.push_back(p);
      }
      if (pts.front().Equals(pts.back(), 1.0)) pts.pop_back();
      if (pts.size() < 2) continue;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const TPoint2D a = jitter(pts[i]), b = jitter(pts[(i + 1) % pts.size()]);
        if (pick(4) == 0) {
          const TPoint2D mid((a.x + b.x) / 2, (a.y + b.y) / 2);
          segments.push_back(TLABSegment::ArcByPoints(a, b, mid, pick(2) == 0));
        } else {
          segments.push_back(TLABSegment::Line(a, b));
        }
      }
      walkEnds.push_back(segments.size());
    }
    // Polylines of one to three elements that follow one another in a walk.
    std::vector<TLABPolyline> chains;
    std::size_t from = 0;
    for (std::size_t end : walkEnds) {
      while (from < end) {
        TLABPolyline c;
        const std::size_t take = std::min<std::size_t>(end - from, 1 + (pick(3) == 0 ? pick(3) : 0));
        for (std::size_t k = 0; k < take; ++k) c.Add(segments[from + k]);
        from += take;
        chains.push_back(pick(2) == 0 ? Reversed(c) : c);
      }
    }
    std::shuffle(chains.begin(), chains.end(), rng);
    const TOutcome o = ExpectSameAsScan(chains, "round " + std::to_string(round));
    if (o.Error.empty()) {
      ++rings;
      for (const TLABPolyline& r : o.Rings) joined += r.Count() > 1 ? 1 : 0;
    } else {
      ++refused;
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(rings, 100);
  EXPECT_GT(refused, 100);
  EXPECT_GT(joined, 100);
}

// Empty chains draw nothing; a loop's pieces keep their elements whole.
TEST(DxfChains, EmptyChainsArePassedOver) {
  const std::vector<TLABPolyline> square = Lines({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const TLABHPolygon p = ChainDxfElements({TLABPolyline(), square[3], TLABPolyline(), square[1], square[0], square[2]},
                                          "part.dxf");
  ASSERT_EQ(p.Count(), 1u);
  EXPECT_EQ(p.Outer().Count(), 4u);
  EXPECT_NEAR(p.Outer().Area(), 100.0, 1e-12);
}

// The points are counted before anything is chained: elements past the limit are refused at once,
// with the loops' point count, also where they would not close; at the limit a ring is read.
TEST(DxfChains, PointLimitBeforeChaining) {
  auto errorOf = [](const std::vector<TLABPolyline>& chains) {
    return OutcomeOf([&] { return ChainDxfElements(chains, "part.dxf"); }).Error;
  };
  std::vector<TLABPolyline> loose;
  for (std::size_t i = 0; i <= DxfMaxOutlinePoints; ++i) loose.push_back(Line(3.0 * i, 0, 3.0 * i + 1, 0));
  EXPECT_EQ(errorOf(loose),
            "DXF file \"part.dxf\": its elements would take 100001 points, more than the 100000 an outline may have");
  loose.pop_back();
  EXPECT_EQ(errorOf(loose), "DXF file \"part.dxf\": open chain of elements from (0, 0) to (1, 0)");
  // With an arc among the elements the arcs' flattening is named, as for an arc alone.
  loose.back() = TLABPolyline::Circle({0, 0}, 1.0);
  const double circle = TLABPolyline::Circle({0, 0}, 1.0).LinePointCount(DxfChordTolerance) - 1.0;
  EXPECT_EQ(errorOf(loose), "DXF file \"part.dxf\": its arcs flattened would take " +
                                std::to_string(static_cast<long>(DxfMaxOutlinePoints - 1 + circle)) +
                                " points, more than the 100000 an outline may have");

  // A ring of exactly the limit's lines, shuffled and partly reversed, is read whole.
  std::vector<TPoint2D> pts;
  const std::size_t n = DxfMaxOutlinePoints;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    pts.emplace_back(1000 * std::cos(a), 1000 * std::sin(a));
  }
  std::vector<TLABPolyline> ring = Lines(pts);
  std::mt19937 rng(7);
  std::shuffle(ring.begin(), ring.end(), rng);
  for (std::size_t i = 0; i < n; i += 3) ring[i].Reverse();
  const TLABHPolygon p = ChainDxfElements(ring, "part.dxf");
  ASSERT_EQ(p.Count(), 1u);
  EXPECT_EQ(p.Outer().Count(), n);
  EXPECT_NEAR(p.Outer().Area(), 0.5 * n * 1e6 * std::sin(2 * std::numbers::pi / n), 1e-3);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(p.Outer()[i].end, p.Outer()[(i + 1) % n].start) << i;
}

// The reader counts the points as the entities come: a closed polyline of one element more than
// the limit is refused by its count (no element of it is kept to be chained).
TEST(DxfChains, ReaderRefusesPastTheLimitFromTheEntities) {
  std::ostringstream s;
  s << "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n" << DxfMaxOutlinePoints + 1 << "\n70\n1\n";
  for (std::size_t i = 0; i <= DxfMaxOutlinePoints; ++i) s << "10\n" << i << "\n20\n" << (i % 2) << "\n";
  s << "0\nENDSEC\n0\nEOF\n";
  std::istringstream in(s.str());
  try {
    ReadDxfOutline(in, "part.dxf");
    ADD_FAILURE() << "read";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()),
              "DXF file \"part.dxf\": its elements would take 100001 points, more than the 100000 an outline may have");
  }
}

}  // namespace
}  // namespace quorvan
