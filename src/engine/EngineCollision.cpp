// The engine's collision tests: parts, packs and whole plates of placed parts against each other
// and the plate edge, and remnant cut lines against placed parts and each other.
//
// Outlines cached in the part models (angle parts, placed parts) are shared by every thread. They
// are never moved for a test: the prepared tests take a translation of one operand instead, so
// the cached outline is tested where it stands and another thread reading it meanwhile sees it
// unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "containers/RTree.h"
#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/Interface.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// Depth by which two outlines must overlap to collide.
constexpr double OverlapTol = 1e-5;
// Tolerance of the box searches.
constexpr double BoxSearchTol = 1e-6;
// Closedness of a remnant line.
constexpr double RemnantClosedTol = 1e-6;
// Thinning of open remnant lines and the tolerance of their prepared form.
constexpr double RemnantLineTol = 0.001;
constexpr std::int32_t RTreeCapacity = 8;

void CheckTranslation(const TPoint2D& Trans, const char* Method) {
  if (!std::isfinite(Trans.x) || !std::isfinite(Trans.y)) {
    throw ENestError(std::string("[Error] TNestEngine.") + Method + ": translation is not finite");
  }
}

// A remnant line as a one-polygon list: a closed line as it is, an open one thinned and closed
// into a zero-width ring back along its points.
TVHPolygonList RemnantShape(const TVPolyline2D& Line) {
  TVPolyline2D ring = Line;
  if (!ring.IsClosed(RemnantClosedTol)) {
    ring.RemoveRedundant(RemnantLineTol, true, true);
    const TVPoint2DList points = ring.Points();
    if (points.size() >= 2) {
      for (std::size_t k = points.size() - 1; k-- > 0;) ring.Add(points[k]);
    }
  }
  TVHPolygonList result;
  result.Add(TVHPolygon(std::move(ring)));
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public tests

bool TNestEngine::DetectCollisionWithPart(IENestPart& Part1, IENestPart& Part2, double Radian1, double Radian2,
                                          const TPoint2D& Trans1, const TPoint2D& Trans2, bool WithPartOffset) {
  const TBasePartPtr part1 = GetBasePart(Part1);
  const TBasePartPtr part2 = GetBasePart(Part2);
  CheckTranslation(Trans1, "DetectCollisionWithPart");
  CheckTranslation(Trans2, "DetectCollisionWithPart");
  // The spacing grows the first part only, by its full amount.
  const TMLABHPolygonList a =
      WithPartOffset ? part1->GetOffsetLABMPolygonsWithFitGap(PartOffsetInt() * IntScaleInv, Radian1, Trans1)
                     : part1->GetOriLABMPolygonsWithFitGap(Radian1, Trans1);
  const TMLABHPolygonList b = part2->GetOriLABMPolygonsWithFitGap(Radian2, Trans2);
  return a.Overlap(b, OverlapTol);
}

bool TNestEngine::DetectCollisionWithPlate(IENestPart& Part, double Radian, const TPoint2D& Trans, IENestPlate& Plate,
                                           bool WithPlateOffset, bool WithArc) {
  TNestGeometricPack pack(*this);
  pack.Add(NoRefShared<IENestPart>(&Part), Trans, Radian);
  return DetectCollisionWithPlate(pack, Plate, WithPlateOffset, WithArc);
}

bool TNestEngine::DetectCollisionWithPlate(const TNestGeometricPack& Parts, IENestPlate& Plate, bool WithPlateOffset,
                                           bool WithArc) {
  if (WithArc) {
    return DetectCollisionByLABCross(Parts, Plate, 0.0, TPoint2D(), false, true, false, WithPlateOffset, false);
  }
  return DetectCollisionByCross(Parts, Plate, 0.0, TPoint2D(), false, true, false, WithPlateOffset, false);
}

bool TNestEngine::DetectCollisionWithNestedPartsPlate(IENestPart& Part, double Radian, const TPoint2D& Trans,
                                                      IENestPlate& Plate, bool WithPartOffset, bool WithPlateOffset,
                                                      bool WithArc) {
  TNestGeometricPack pack(*this);
  pack.Add(NoRefShared<IENestPart>(&Part), TPoint2D(), Radian);
  return DetectCollisionWithNestedPartsPlate(pack, 0.0, Trans, Plate, WithPartOffset, WithPlateOffset, WithArc, false);
}

bool TNestEngine::DetectCollisionWithNestedPartsPlate(const TNestGeometricPack& Parts, double Radian,
                                                      const TPoint2D& Trans, IENestPlate& Plate, bool WithPartOffset,
                                                      bool WithPlateOffset, bool WithArc, bool AnglePartWithCache) {
  if (WithArc) {
    return DetectCollisionByLABCross(Parts, Plate, Radian, Trans, true, true, WithPartOffset, WithPlateOffset,
                                     AnglePartWithCache);
  }
  return DetectCollisionByCross(Parts, Plate, Radian, Trans, true, true, WithPartOffset, WithPlateOffset,
                                AnglePartWithCache);
}

bool TNestEngine::DetectCollisionWithNestedPartsPlate(IENestPlate& Plate, bool WithPartOffset, bool WithPlateOffset,
                                                      double Tol) {
  const TBasePlatePtr plate = GetBasePlate(Plate);
  // The placed parts keep their part models alive while the test runs.
  const TBaseNestedPartList placed = plate->GetAllNestedParts();
  std::vector<TBasePart*> parts;
  std::vector<double> radians;
  TVPoint2DList transes;
  parts.reserve(placed.size());
  radians.reserve(placed.size());
  transes.reserve(placed.size());
  for (const TBaseNestedPartPtr& nested : placed) {
    parts.push_back(nested->AnglePart()->BasePart());
    radians.push_back(RadianLocalToStd(nested->AnglePart()->Angle()));
    transes.push_back(nested->TransPoint());
  }
  return DoDetectCollisionWithRotationTrans(parts, radians, transes, *plate, WithPartOffset, WithPlateOffset, Tol);
}

bool TNestEngine::DetectCollisionWithPartsPlate(const std::vector<std::shared_ptr<IENestedPart>>& NestedParts,
                                                IENestPlate& Plate, bool WithPartOffset, bool WithPlateOffset,
                                                double Tol) {
  std::vector<TBasePartPtr> models;
  std::vector<TBasePart*> parts;
  std::vector<double> radians;
  TVPoint2DList transes;
  models.reserve(NestedParts.size());
  for (const std::shared_ptr<IENestedPart>& nested : NestedParts) {
    const std::shared_ptr<IENestPart> part = nested ? nested->GetPart() : nullptr;
    if (!part) throw ENestError("[Error] TNestEngine.DetectCollisionWithPartsPlate: placed part without a part");
    models.push_back(GetBasePart(*part));
    parts.push_back(models.back().get());
    radians.push_back(nested->GetRotation());
    transes.push_back(nested->GetTranslation());
  }
  const TBasePlatePtr plate = GetBasePlate(Plate);
  return DoDetectCollisionWithRotationTrans(parts, radians, transes, *plate, WithPartOffset, WithPlateOffset, Tol);
}

std::int32_t TNestEngine::DetectCollisionWithRemnants(IENestPlate& Plate, const TVPolyline2DList& Remnants) {
  std::vector<TMLABHPolygonList> lines;
  lines.reserve(Remnants.size());
  TRTree<std::int32_t> tree(RTreeCapacity);
  for (std::size_t i = 0; i < Remnants.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    lines.emplace_back(TLABHPolygonList(RemnantShape(Remnants[i]), true), RemnantLineTol);
    const TMLABHPolygonList& line = lines.back();
    const TBasePlatePtr plate = GetBasePlate(Plate);
    const TRect2D box = line.BoundBox();
    // A line without any length crosses nothing.
    if (!box.IsValid()) continue;
    tree.Insert(index, box);

    for (const TBaseNestedPartPtr& nested : plate->GetSurroundingNestedParts(box, 0.0)) {
      const TMLABHPolygonListPtr outline = nested->AnglePart()->GetOriMLABHPolygonsWithFitGap();
      if (line.Overlap(*outline, OverlapTol, nested->TransPoint())) return index;
    }
    for (std::int32_t other : tree.Search(box, BoxSearchTol)) {
      if (other != index && line.IsCrossWith(lines[static_cast<std::size_t>(other)], OverlapTol)) return index;
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Pack tests

bool TNestEngine::DetectCollisionByLABCross(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                            const TPoint2D& Trans, bool CheckNestedParts, bool CheckPlate,
                                            bool WithPartOffset, bool WithPlateOffset, bool AnglePartWithCache) {
  const std::int32_t count = Parts.Count();
  std::vector<TBasePartPtr> models;
  models.reserve(static_cast<std::size_t>(count));
  for (std::int32_t j = 0; j < count; ++j) models.push_back(GetBasePart(*Parts.GetNestPart(j)));
  const TBasePlatePtr plate = GetBasePlate(Plate);
  const double spacing = PartOffsetInt() * IntScaleInv;
  TMLABHPolygonListPtr plateOutline;
  if (CheckPlate) {
    plateOutline = WithPlateOffset ? plate->GetOffsetMLABHPolygonsWithFitGap() : plate->GetOriMLABHPolygonsWithFitGap();
  }

  for (std::int32_t j = 0; j < count; ++j) {
    double r;
    TPoint2D t;
    Parts.CalcPartEqualRotateAndTrans(j, Radian, Trans, r, t);
    CheckTranslation(t, "DetectCollisionByLABCross");
    // The outline S and the move that puts it in place: the cached one stays at the origin and is
    // tested as moved by t; a new one is built in place.
    TMLABHPolygonListPtr cached;
    std::optional<TMLABHPolygonList> own;
    const TMLABHPolygonList* outline;
    TPoint2D move;
    if (AnglePartWithCache) {
      cached = models[static_cast<std::size_t>(j)]->GetAnglePart(RadianStdToLocal(r))->GetOriMLABHPolygonsWithFitGap();
      outline = cached.get();
      move = t;
    } else {
      own.emplace(models[static_cast<std::size_t>(j)]->GetOriLABMPolygonsWithFitGap(r, t));
      outline = &*own;
    }

    if (CheckPlate && !plateOutline->Contains(*outline, move)) return true;

    if (CheckNestedParts) {
      const TRect2D box = outline->BoundBox();
      if (!box.IsValid()) continue;
      const TBaseNestedPartList around = plate->GetSurroundingNestedParts(box.Offset(move), spacing);
      for (const TBaseNestedPartPtr& nested : around) {
        const TMLABHPolygonListPtr other = nested->GetOffsetMLABHPolygonsWithFitGap(WithPartOffset ? spacing : 0.0);
        // S moved by `move` against the placed outline: the placed one moved by −move against S.
        if (outline->Overlap(*other, OverlapTol, -move)) return true;
      }
    }
  }
  return false;
}

bool TNestEngine::DetectCollisionByCross(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                         const TPoint2D& Trans, bool CheckNestedParts, bool CheckPlate,
                                         bool WithPartOffset, bool WithPlateOffset, bool AnglePartWithCache) {
  const std::int32_t count = Parts.Count();
  std::vector<TBasePartPtr> models;
  models.reserve(static_cast<std::size_t>(count));
  for (std::int32_t j = 0; j < count; ++j) models.push_back(GetBasePart(*Parts.GetNestPart(j)));
  const TBasePlatePtr plate = GetBasePlate(Plate);
  const double spacing = PartOffsetInt() * IntScaleInv;
  TMHPolygonListPtr plateOutline;
  if (CheckPlate) {
    plateOutline = WithPlateOffset ? plate->GetOffsetMHPolygonsWithFitGap() : plate->GetOriMHPolygonsWithFitGap();
  }

  for (std::int32_t j = 0; j < count; ++j) {
    double r;
    TPoint2D t;
    Parts.CalcPartEqualRotateAndTrans(j, Radian, Trans, r, t);
    CheckTranslation(t, "DetectCollisionByCross");
    TMHPolygonListPtr cached;
    std::optional<TMHPolygonList> own;
    const TMHPolygonList* outline;
    TPoint2D move;
    if (AnglePartWithCache) {
      cached = models[static_cast<std::size_t>(j)]->GetAnglePart(RadianStdToLocal(r))->GetOriMHPolygonsWithFitGap();
      outline = cached.get();
      move = t;
    } else {
      own.emplace(models[static_cast<std::size_t>(j)]->GetOriMPolygonsWithFitGap(r, t));
      outline = &*own;
    }

    if (CheckPlate && IsPartPlateInValid(*outline, *plateOutline, move)) return true;

    if (CheckNestedParts) {
      const TRect2D box = outline->BoundBox();
      if (!box.IsValid()) continue;
      const TBaseNestedPartList around = plate->GetSurroundingNestedParts(box.Offset(move), spacing);
      for (const TBaseNestedPartPtr& nested : around) {
        TAnglePart* anglePart = nested->AnglePart();
        const TMHPolygonListPtr other =
            WithPartOffset ? anglePart->GetOffsetMHPolygonsWithFitGap(spacing) : anglePart->GetOriMHPolygonsWithFitGap();
        // Both cached outlines stay at the origin: the neighbour is taken as moved by its
        // translation relative to S.
        if (IsPartPartInValid(*outline, *other, nested->TransPoint() - move)) return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Whole sets

bool TNestEngine::DoDetectCollisionWithRotationTrans(const std::vector<TBasePart*>& Parts,
                                                     const std::vector<double>& Radians, const TVPoint2DList& Transes,
                                                     TBasePlate& Plate, bool WithPartOffset, bool WithPlateOffset,
                                                     double Tol) {
  if (Radians.size() != Parts.size() || Transes.size() != Parts.size()) {
    throw ENestError("[Error] TNestEngine.DoDetectCollisionWithRotationTrans: lists of different lengths");
  }
  if (!std::isfinite(Tol)) {
    throw ENestError("[Error] TNestEngine.DoDetectCollisionWithRotationTrans: tolerance is not finite");
  }
  const double d = WithPartOffset ? PartOffsetInt() * IntScaleInv : 0.0;

  // Each part grown by (d − Tol) / 2 and turned by its radian, prepared once per part model and
  // radian at the origin; the tests take each part's translation instead of a moved copy. An
  // outline that vanishes takes part in no test.
  const std::size_t count = Parts.size();
  struct TForm {
    TMHPolygonList Prepared;
    TRect2D Box;
  };
  std::vector<TForm> forms;
  std::map<std::pair<const TBasePart*, double>, std::size_t> formIndex;
  std::vector<std::optional<std::size_t>> formOf(count);
  TRTree<std::int32_t> tree(RTreeCapacity);
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(Radians[i])) {
      throw ENestError("[Error] TNestEngine.DoDetectCollisionWithRotationTrans: angle is not finite");
    }
    CheckTranslation(Transes[i], "DoDetectCollisionWithRotationTrans");
    const auto key = std::make_pair(static_cast<const TBasePart*>(Parts[i]), Radians[i]);
    auto found = formIndex.find(key);
    if (found == formIndex.end()) {
      TVHPolygonList shape = *Parts[i]->GetOffsetHPolygons((d - Tol) / 2.0);
      shape.Rotate(Radians[i]);
      TMHPolygonList prepared(shape);
      const TRect2D box = prepared.BoundBox();
      forms.push_back(TForm{std::move(prepared), box});
      found = formIndex.emplace(key, forms.size() - 1).first;
    }
    const TForm& form = forms[found->second];
    if (!form.Box.IsValid()) continue;
    formOf[i] = found->second;
    tree.Insert(static_cast<std::int32_t>(i), form.Box.Offset(Transes[i]));
  }

  // Each pair whose boxes meet, from both sides.
  for (std::size_t i = 0; i < count; ++i) {
    if (!formOf[i]) continue;
    const TForm& form = forms[*formOf[i]];
    for (std::int32_t hit : tree.Search(form.Box.Offset(Transes[i]), BoxSearchTol)) {
      const auto h = static_cast<std::size_t>(hit);
      if (h != i && IsPartPartInValid(form.Prepared, forms[*formOf[h]].Prepared, Transes[h] - Transes[i])) return true;
    }
  }

  // The plate region: the fit-gap outline, with the margins moved inward by the margin less
  // (d + Tol) / 2.
  const TVHPolygonListPtr fitGap = Plate.GetOriHPolygonsWithFitGap();
  std::optional<TVHPolygonList> region;
  if (!WithPlateOffset) {
    region = *fitGap;
  } else {
    const TBasePlateGap gap = Plate.GetGap();
    const double relax = (d + Tol) / 2.0;
    if (!gap.DiffGap) {
      region = TPolyOffsetter::OffsetHPolygons(*fitGap, -(gap.Gap * IntScaleInv - relax), 0, OffsetStepAngle);
    } else {
      region = TBasePlate::CalcOffsetHPolygons(*fitGap, gap.LGap * IntScaleInv - relax, gap.RGap * IntScaleInv - relax,
                                               gap.BGap * IntScaleInv - relax, gap.TGap * IntScaleInv - relax, 0);
    }
  }
  if (!region || region->Empty()) return true;
  const TMHPolygonList plateRegion(*region);
  for (std::size_t i = 0; i < count; ++i) {
    if (formOf[i] && IsPartPlateInValid(forms[*formOf[i]].Prepared, plateRegion, Transes[i])) return true;
  }
  return false;
}

}  // namespace quorvan
