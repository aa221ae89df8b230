// Reading DXF part outlines drawn as loose LINE elements: the time to read (parse and chain into
// rings), to chain alone (the same elements handed to ChainDxfElements) and to check (flatten and
// the job's outline rules) a ring of N lines given in shuffled order, every other line reversed, at
// 20 000 and 100 000 lines (the point limit), and the time to refuse 150 000 lines (more points
// than an outline may have).
//
// Usage: bench_dxf [N ...] reads rings of the given sizes instead.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/JobChecks.h"
#include "platform/dxf/DxfReader.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

// A star-shaped ring of n lines (radii alternating 100 and 99.5 times n / 20000), the lines
// shuffled with a fixed seed and every other one drawn from its end to its start.
std::vector<TLABPolyline> ShuffledRing(int n) {
  std::vector<std::pair<double, double>> pts;
  const double scale = n / 20000.0;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n, r = (i % 2 == 0 ? 100.0 : 99.5) * scale;
    pts.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::mt19937 rng(91);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<TLABPolyline> lines(n);
  for (int k = 0; k < n; ++k) {
    const int i = order[k], j = (i + 1) % n;
    const auto& a = k % 2 == 0 ? pts[i] : pts[j];
    const auto& b = k % 2 == 0 ? pts[j] : pts[i];
    lines[k].AddLine(TPoint2D(a.first, a.second), TPoint2D(b.first, b.second));
  }
  return lines;
}

// The lines as the LINE entities of a DXF file.
std::string DxfText(const std::vector<TLABPolyline>& lines) {
  std::ostringstream s;
  s.precision(17);
  s << "0\nSECTION\n2\nENTITIES\n";
  for (const TLABPolyline& l : lines) {
    const TPoint2D a = l.StartPoint(), b = l.EndPoint();
    s << "0\nLINE\n8\n0\n10\n" << a.x << "\n20\n" << a.y << "\n11\n" << b.x << "\n21\n" << b.y << "\n";
  }
  s << "0\nENDSEC\n0\nEOF\n";
  return s.str();
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Row(int n) {
  const std::vector<TLABPolyline> lines = ShuffledRing(n);
  const std::string text = DxfText(lines);
  double chain = 0.0;
  {
    const auto t0 = std::chrono::steady_clock::now();
    try {
      ChainDxfElements(lines, "ring.dxf");
    } catch (const ENestError&) {
    }
    chain = Since(t0);
  }
  const auto t0 = std::chrono::steady_clock::now();
  std::string outcome;
  double read = 0.0, check = 0.0;
  try {
    std::istringstream in(text);
    const TLABHPolygon outline = ReadDxfOutline(in, "ring.dxf");
    read = Since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    const auto fault = OutlineFault(outline.GetLines(DxfChordTolerance), "outline");
    check = Since(t1);
    outcome = fault ? "refused by the outline check: " + fault->What
                    : "read, " + std::to_string(outline.Outer().Count()) + " elements";
  } catch (const ENestError& e) {
    read = Since(t0);
    outcome = e.what();
  }
  std::printf("%8d shuffled lines  read %9.4f s  chain %9.4f s  check %9.4f s  %s\n", n, read, chain, check,
              outcome.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {20000, 100000, 150000};
  for (int n : sizes) Row(n);
  return 0;
}
