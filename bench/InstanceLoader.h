// Benchmark instances in their neutral JSON form (name, kind, strip height, allowed rotations,
// parts with amount, outline and holes, spacing) and the one-plate job made from one: a strip
// becomes one plate of the strip height, as long as the longer box sides of all copies together;
// rotation sets {0}, {0, 180} and {0, 90, 180, 270} give AngleStep = RotStep 360, 180 and 90.
// Shared by the benchmarks and by the tests that run an instance.
//
// A file that cannot be read, or holds no parts, raises ENestError "Error in FUNC[LoadInstance]".
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/results/TaskInfo.h"
#include "engine/NestEngine.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"

namespace quorvan::bench {

struct TInstancePart {
  std::string Id;
  std::int32_t Amount = 0;
  TVHPolygon Shape;
};

struct TInstance {
  std::string Name;
  std::string Kind;
  double StripHeight = 0.0;
  double Spacing = 0.0;
  std::vector<std::int32_t> Rotations;
  std::vector<TInstancePart> Parts;

  // 360, 180 or 90 by the rotation set (any other set: the smallest gap between its angles).
  std::int32_t Step() const {
    if (Rotations.size() < 2) return 360;
    std::vector<std::int32_t> r = Rotations;
    std::sort(r.begin(), r.end());
    std::int32_t step = 360 - (r.back() - r.front());
    for (std::size_t i = 1; i < r.size(); ++i) step = std::min(step, r[i] - r[i - 1]);
    return std::max(1, step);
  }
  // The longer box sides of all copies together.
  double StripLength() const {
    double sum = 0.0;
    for (const TInstancePart& p : Parts) {
      const TRect2D b = p.Shape.BoundBox();
      sum += std::max(b.Width(), b.Height()) * p.Amount;
    }
    return sum;
  }
  std::int32_t TotalAmount() const {
    std::int32_t n = 0;
    for (const TInstancePart& p : Parts) n += p.Amount;
    return n;
  }
};

inline TVPolyline2D RingOf(const nlohmann::json& points) {
  TVPoint2DList list;
  for (const auto& p : points) list.push_back(TPoint2D(p.at(0).get<double>(), p.at(1).get<double>()));
  if (!list.empty()) list.push_back(list.front());  // closed
  return TVPolyline2D(std::move(list));
}

inline TInstance LoadInstance(const std::string& Path) {
  std::ifstream in(Path);
  if (!in) throw ENestError("Error in FUNC[LoadInstance]");
  nlohmann::json j;
  try {
    in >> j;
  } catch (const std::exception&) {
    throw ENestError("Error in FUNC[LoadInstance]");
  }
  TInstance r;
  r.Name = j.value("name", std::string());
  r.Kind = j.value("kind", std::string("strip"));
  r.StripHeight = j.value("strip_height", 0.0);
  r.Spacing = j.value("spacing", 0.0);
  if (j.contains("allowed_rotations_deg"))
    for (const auto& a : j["allowed_rotations_deg"]) r.Rotations.push_back(a.get<std::int32_t>());
  if (r.Rotations.empty()) r.Rotations.push_back(0);
  for (const auto& p : j.value("parts", nlohmann::json::array())) {
    TInstancePart part;
    part.Id = p.value("id", std::string());
    part.Amount = p.value("amount", 1);
    TVHPolygon poly(RingOf(p.at("outline")));
    if (p.contains("holes"))
      for (const auto& h : p["holes"]) poly.Add(RingOf(h));
    poly.SetIsClockwise(false);
    part.Shape = std::move(poly);
    r.Parts.push_back(std::move(part));
  }
  if (r.Parts.empty()) throw ENestError("Error in FUNC[LoadInstance]");
  return r;
}

// The job of one instance on one plate, with a strategy of type S. Members are freed in reverse
// order: strategy, add strategy, task, plates, parts, document, engine.
template <class S>
struct TInstanceJob {
  explicit TInstanceJob(const TInstance& I, TNsParam P = TNsParam()) : Param(Prepared(I, std::move(P))) {
    Engine = std::make_unique<TNestEngine>(false, "bench");
    Doc = std::make_unique<TNestDocument>(Engine.get(), nullptr, Param);
    const std::int32_t turns = static_cast<std::int32_t>(360 / Param.RotStep);
    for (const TInstancePart& p : I.Parts) {
      PartObjs.push_back(TNestPart::CreateTemp(Doc.get(), p.Shape, p.Amount, I.Spacing));
      PartObjs.back()->SetRotCount(turns - 1);
      Parts.Add(PartObjs.back().get());
    }
    Plate = std::make_unique<TNestPlate>(Doc.get(), TRect2D(0, 0, I.StripLength(), I.StripHeight), 0.0);
    Plates.Add(Plate.get());
    Task = std::make_unique<TNestingTaskInfo>(Parts, Plates, nullptr, Param);
    Add = std::make_unique<TAddStrategy>(Doc.get(), Param, nullptr, nullptr);
    Strategy = std::make_unique<S>(Doc.get(), Add.get(), Task.get());
  }
  // The plate lets go of its placed parts before the tree that owns them goes.
  ~TInstanceJob() {
    Plate->RemoveAll(false, false);
    Strategy.reset();
    Add.reset();
    Task.reset();
  }
  static TNsParam Prepared(const TInstance& I, TNsParam P) {
    P.AngleStep = P.RotStep = I.Step();
    P.PartGapDist = I.Spacing;
    return P;
  }

  TJobModelScope Scope;
  TNsParam Param;
  std::unique_ptr<TNestEngine> Engine;
  std::unique_ptr<TNestDocument> Doc;
  std::vector<std::unique_ptr<TNestPart>> PartObjs;
  std::unique_ptr<TNestPlate> Plate;
  TNestPartShapes Parts;
  TNestPlates Plates;
  std::unique_ptr<TNestingTaskInfo> Task;
  std::unique_ptr<TAddStrategy> Add;
  std::unique_ptr<S> Strategy;
};

}  // namespace quorvan::bench
