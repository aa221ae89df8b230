// Time per call of the pair finders of two shapes and of the common-edge shift queries, on
// outlines of about 40 to 60 points (gardeyn2 parts 24 and 14) and about 200 to 260 points
// (gardeyn3 parts 20 and 27), pairs whose waste bound lets the searches run, from ../shared/bench/instances (or the folder given as the first argument),
// spacing 2. For each finder it prints the first call on a fresh job (the NFPs computed) and the
// mean of repeated calls (the NFPs from the engine's cache), with what the call returned.
//
// Finders: TryCalcBestAABBGroup, TryCalcBestMabbGroup, TryTwinGroup (first part, second part);
// TryCoedge on the second part beside the first one's box and TryCoedge2 on the first part with its half-turned copy at the
// spacing (common edges allowed, minimum length 5).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "InstanceLoader.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/PartGroupList.h"

using namespace quorvan;

namespace {

constexpr double Gap = 2.0;

struct TJob {
  explicit TJob(const TVHPolygon& a, const TVHPolygon& b) : Doc(&Engine, nullptr, Param()) {
    Engine.SetPartOffset(Gap);
    A = TNestPart::CreateTemp(&Doc, a, 10, Gap);
    B = TNestPart::CreateTemp(&Doc, b, 10, Gap);
    for (TNestPart* p : {A.get(), B.get()}) {
      p->SetUnitAngle(360.0);
      p->SetRotCount(3);
    }
  }
  static TNsParam Param() {
    TNsParam p;
    p.PartGapDist = Gap;
    p.CanCoedge = true;
    p.CoedgeMinLength = 5.0;
    p.CoedgeType = 0;
    return p;
  }
  TNestEngine Engine{false, "bench"};
  TNestDocument Doc;
  std::unique_ptr<TNestPart> A, B;
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// First call on a fresh job, then the mean of calls until about half a second has passed.
void Time(const char* name, const TVHPolygon& a, const TVHPolygon& b,
          const std::function<std::string(TJob&)>& call) {
  TJob job(a, b);
  auto t0 = std::chrono::steady_clock::now();
  const std::string result = call(job);
  const double first = Ms(std::chrono::steady_clock::now() - t0);
  int n = 0;
  t0 = std::chrono::steady_clock::now();
  double total = 0.0;
  while (total < 500.0 && n < 10000) {
    call(job);
    ++n;
    total = Ms(std::chrono::steady_clock::now() - t0);
  }
  std::printf("  %-22s first %9.3f ms   repeated %9.3f ms/call (%d calls)   %s\n", name, first, total / n, n,
              result.c_str());
}

std::string GroupText(const TNestPartGroup* g) {
  if (g == nullptr) return "none";
  const TNestedPart* s = g->NestedParts()[1];
  char text[160];
  std::snprintf(text, sizeof text, "box %.1f x %.1f, second at (%.2f, %.2f) %.1f deg%s",
                g->NestedParts().BoundBox().Width(), g->NestedParts().BoundBox().Height(), s->Trans().x,
                s->Trans().y, s->GetAngle(), g->IsCommoned() ? ", commoned" : "");
  return text;
}

void RunPair(const char* title, const TVHPolygon& a, const TVHPolygon& b) {
  std::printf("%s: %zu and %zu points\n", title, a.Outer().Count(), b.Outer().Count());
  Time("TryCalcBestAABBGroup", a, b, [](TJob& j) {
    return GroupText(TPartGrouper::TryCalcBestAABBGroup(j.A.get(), j.B.get(), TRect2D::Invalid()).get());
  });
  Time("TryCalcBestMabbGroup", a, b, [](TJob& j) {
    return GroupText(TPartGrouper::TryCalcBestMabbGroup(j.A.get(), j.B.get(), 0.0, 0.0, TRect2D::Invalid()).get());
  });
  Time("TryTwinGroup", a, b, [](TJob& j) {
    std::unique_ptr<TGroupCandidate> c = TPartGrouper::TryTwinGroup(j.A.get(), j.B.get());
    if (!c) return std::string("none");
    char text[120];
    std::snprintf(text, sizeof text, "area %.1f, second at (%.2f, %.2f) %.0f deg", c->FArea, c->FTranses[1].x,
                  c->FTranses[1].y, c->FAngles[1]);
    return std::string(text);
  });
  Time("TryCoedge", a, b, [](TJob& j) {
    // The second part to the right of the first one's box, at the spacing, bottoms aligned.
    const TRect2D a = j.A->BoundBox(), b = j.B->BoundBox();
    TNestPartGroup g(j.A.get(), j.B.get(), 0.0, 0.0, TPoint2D(0, 0),
                     TPoint2D(a.xmax + Gap - b.xmin, a.ymin - b.ymin), false);
    TPoint2D shift;
    if (!TPartGrouper::TryCoedge(g, 5.0, 0, shift)) return std::string("no shift (pair built in the call)");
    char text[100];
    std::snprintf(text, sizeof text, "shift (%.3f, %.3f) (pair built in the call)", shift.x, shift.y);
    return std::string(text);
  });
  Time("TryCoedge2", a, b, [](TJob& j) {
    const TRect2D box = j.A->BoundBox();
    // The half-turned copy above the part, at the spacing from its box.
    TNestPartGroup g(j.A.get(), j.A.get(), 0.0, std::numbers::pi, TPoint2D(0, 0),
                     TPoint2D(box.xmin + box.xmax, 2.0 * box.ymax + Gap), false);
    TPoint2D shift;
    if (!TPartGrouper::TryCoedge2(g, 5.0, 0, shift)) return std::string("no shift (pair built in the call)");
    char text[100];
    std::snprintf(text, sizeof text, "shift (%.3f, %.3f) (pair built in the call)", shift.x, shift.y);
    return std::string(text);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : std::string(QV_SOURCE_DIR) + "/../shared/bench/instances";
  try {
    const bench::TInstance g2 = bench::LoadInstance(folder + "/gardeyn2.json");
    const bench::TInstance g3 = bench::LoadInstance(folder + "/gardeyn3.json");
    RunPair("gardeyn2 parts 24 and 14", g2.Parts.at(24).Shape, g2.Parts.at(14).Shape);
    RunPair("gardeyn3 parts 20 and 27", g3.Parts.at(20).Shape, g3.Parts.at(27).Shape);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pair_finders: %s\n", e.what());
    return 1;
  }
  return 0;
}
