// AttachNFP answers per second while a pack is dragged over a plate holding 200 placed parts
// (24 × 14 rectangles in a grid with gaps of 6, spacing 1, on an 800 × 600 plate with a margin
// of 5), for a pack of one 24 × 14 rectangle and for a pack of three of them:
// - at once: every call computes the plate NFP less the NFP of the parts around the position;
// - through the workers: the calls return the group-NFP workers' current region at once; the
//   figures are the calls per second while the drag goes on, the share of calls with a final
//   answer, and how long the workers still needed when the drag reached the end of a column (40
//   calls, not timed as calls).
// The part-to-part NFPs are cached before timing starts, so the figures are the attach work itself.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/EngineIntf.h"
#include "engine/GeometricPack.h"
#include "engine/GroupNFPManager.h"
#include "engine/NestEngine.h"

using namespace quorvan;

namespace {

constexpr double MinSeconds = 0.5;
constexpr int PlacedParts = 200;
constexpr double Radius = 10.0;

TVHPolygonList RectShape(double w, double h) {
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, w, h))));
  return list;
}

struct TScene {
  TScene()
      : PlateHost(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 800, 600))), 5.0),
        RectHost(TLABHPolygonList(RectShape(24, 14), true), RectShape(24, 14), "rect", false),
        Placed(TLABHPolygonList(RectShape(24, 14), true), RectShape(24, 14), "placed", false) {
    Engine.SetPartOffset(1.0);
    std::int64_t id = 1;
    for (int row = 0; row < 20 && id <= PlacedParts; ++row)
      for (int col = 0; col < 10 && id <= PlacedParts; ++col)
        Engine.PlacePart(id++, Placed, PlateHost, 0.0, {10.0 + 60.0 * col, 10.0 + 28.0 * row});
  }
  std::unique_ptr<TNestGeometricPack> Pack(int Members) {
    auto pack = std::make_unique<TNestGeometricPack>(Engine);
    for (int i = 0; i < Members; ++i) pack->Add(NoRefShared<IENestPart>(&RectHost), TPoint2D(0, 16.0 * i), 0.0);
    return pack;
  }
  // The drag: positions in the gaps between the columns, slowly upwards.
  static TPoint2D At(int i) { return {36.0 + 60.0 * ((i / 40) % 9) + 0.5 * (i % 7), 8.0 + 0.4 * (i % 40) * 10.0}; }

  TNestEngine Engine{false, "bench"};
  TNeNestPlate PlateHost;
  TNeNestPart RectHost, Placed;
};

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  std::printf("%-8s %-18s %8s %12s %8s %14s\n", "members", "mode", "calls", "answers/s", "final", "left ms");
  for (const int members : {1, 3}) {
    TScene s;
    std::unique_ptr<TNestGeometricPack> pack = s.Pack(members);
    TPoint2D at;
    for (int i = 0; i < 400; ++i) pack->AttachNFP(s.PlateHost, Radius, 0.0, TScene::At(i), true, at, false, false);

    int calls = 0, answered = 0;
    double spent = 0.0;
    while (spent < MinSeconds) {
      const auto t0 = std::chrono::steady_clock::now();
      answered += pack->AttachNFP(s.PlateHost, Radius, 0.0, TScene::At(calls), true, at, false, false) ? 1 : 0;
      spent += Seconds(t0);
      ++calls;
    }
    std::printf("%-8d %-18s %8d %12.1f %7.0f%% %14s\n", members, "at once", calls, calls / spent,
                100.0 * answered / calls, "-");

    // Through the workers: the same drag, every call returning at once.
    TGroupNFPManager& manager = s.Engine.GroupNFPManager();
    calls = 0;
    answered = 0;
    spent = 0.0;
    double settle = 0.0;
    int settled = 0;
    while (spent < MinSeconds) {
      const TPoint2D pos = TScene::At(calls);
      const auto t0 = std::chrono::steady_clock::now();
      answered += pack->AttachNFP(s.PlateHost, Radius, 0.0, pos, true, at, true, false) ? 1 : 0;
      spent += Seconds(t0);
      ++calls;
      if (calls % 40 == 0) {  // at a new column: how long until the workers are done here
        const auto w0 = std::chrono::steady_clock::now();
        manager.WaitIdle(std::chrono::milliseconds(60000));
        settle += Seconds(w0);
        ++settled;
      }
    }
    std::printf("%-8d %-18s %8d %12.1f %7.0f%% %14.2f\n", members, "through workers", calls, calls / spent,
                100.0 * answered / calls, settled > 0 ? 1000.0 * settle / settled : 0.0);
  }
  return 0;
}
