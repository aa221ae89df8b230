// Placement into holes: before an anchor is sought on the open plate, copies of the shape go into
// the pieces of the feasible region that lie inside holes of parts already placed.
//
// Contract of the unit:
// - The stage runs for a first start only (the spine calls it so). The hole pieces come from
//   GetHoleNFPList, sorted by their distance to the plate's top-left corner; their index list is
//   Call.Indices while the stage runs and is cleared on every way out.
// - Two ways: the scrap-first way (ScrapFirst, at least 2 pieces, a largest hole of the plate
//   above the hull area) and the many-pieces way (a small shape on a region of many pieces, or one
//   that qualifies by its count), which goes on only when more than half of the pieces lie in
//   holes. Each lays per-hole arrays or packs the pieces with the free-angle NFP nester.
// - Lists: the first non-empty list is the answer; a later one is kept in FCurrOtherTranses
//   (owned there until the next DoScatterNest clears it), except that with common-edge type −1
//   the free-angle lists are all merged into the answer. Empty lists are not kept.
// - Per-hole arrays: an empty array does not end the walk; FGoBreak or a used-up count does.
// - Free-angle filling: a fresh nester for every piece, freed after it; a null or empty list
//   ends the walk. Without offset or with CoedgeAll, FSchemeCoedge becomes 1 for a part and 2 for
//   a group, also when nothing was found.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "jobmodel/plates/HoleNFPList.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "special/ArbitraryNFPNester.h"
#include "scatter/ScatterStrategy.h"

namespace quorvan {

namespace {

void Append(TVPoint2DList& to, const TVPoint2DList& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

TVPoint2DList TScatterStrategy::NestIntoHoles(TScatterCall& Call) {
  TNestPartShape* shape = Call.Shape;
  const TPathsList& pieces = *FCurrNfps;
  const auto n = static_cast<std::int32_t>(pieces.size());
  const double hull = shape->GetHullArea();
  TVPoint2DList result;
  Call.Indices.clear();

  if (FNestParam.ScrapFirst && n >= 2 && FCurrPlateMaxHole > hull * 1.000001) {
    Call.Indices = GetHoleNFPList(pieces, *FCurrPlate, *shape, Call.Angle, FCoedgeType == 1 || FCoedgeType == 3, true);
    if (Call.Indices.empty()) return result;
    if (Call.Remain < 2) {
      HoleArrays(Call, result);
    } else if (FCoedgeType == -1 || FCoedgeType == 2) {
      NestInHoleNfps(Call, result);
    } else {
      const double firstArea = TPathUtils::Area(pieces[static_cast<std::size_t>(Call.Indices.front())], 1) / 1e10;
      if (shape->GetFillRatio() > 0.95 && dynamic_cast<TNestPart*>(shape) != nullptr &&
          shape->GetShapeFeature() == 2 && FSchemeCoedge == 1 && firstArea / hull + 1.0 < FMaxCoedgeAmount) {
        NestInHoleNfps(Call, result);
      } else {
        HoleArrays(Call, result);
      }
    }
    Call.Indices.clear();
    return result;
  }

  const double avail = FCurrPlate->AvailArea();
  const bool small = (n > 50 && hull < avail / 300.0) || (n > 25 && hull < avail / 2000.0);
  const bool qualifies = n > std::max(5, FCurrPlate->NestedParts().Count()) && hull < avail / 60.0 &&
                         !FNestParam.CoedgeAll && !FNestParam.CanCoedge && Call.Remain > std::max(100, n / 2);
  if (!small && !qualifies) return result;
  Call.Indices = GetHoleNFPList(pieces, *FCurrPlate, *shape, Call.Angle, FNestParam.CanCoedge, true);
  if (static_cast<std::int32_t>(Call.Indices.size()) > n / 2) NestInHoleNfps(Call, result);
  Call.Indices.clear();
  return result;
}

void TScatterStrategy::HoleArrays(TScatterCall& Call, TVPoint2DList& Result) {
  std::int32_t vi = -1;
  for (const std::int32_t h : Call.Indices) {
    const TPaths& piece = (*FCurrNfps)[static_cast<std::size_t>(h)];
    FArrayStart = TPathUtils::CreatePoint2D(TPathUtils::LeftTopPoint(piece.front(), vi));
    TVPoint2DList list = ArrayNest(piece, Call.Info, Call.Shape, Call.Remain, 1, 0, false);
    Call.Remain -= static_cast<std::int32_t>(list.size());
    if (Result.empty()) {
      Append(Result, list);
    } else if (!list.empty() && FCurrOtherTranses != nullptr) {
      FCurrOtherTranses->push_back(std::move(list));
    }
    if (FGoBreak.load() || Call.Remain < 1) break;
  }
}

void TScatterStrategy::NestInHoleNfps(TScatterCall& Call, TVPoint2DList& Result) {
  TNestPartShape* shape = Call.Shape;
  const double hull = shape->GetHullArea();
  const double radian = Call.Angle * std::numbers::pi / 180.0;
  bool withOffset = !FNestParam.CoedgeAll;
  if (FCoedgeType != -1 && FCoedgeType != 2 && FSchemeCoedge == 1) {
    withOffset = false;
  } else if (FCoedgeType == 0 && shape->Length() < FNestParam.CoedgeMinLength) {
    withOffset = true;
  }
  for (const std::int32_t h : Call.Indices) {
    if (Call.Remain < 1) break;
    const TPaths& piece = (*FCurrNfps)[static_cast<std::size_t>(h)];
    std::unique_ptr<TVPoint2DList> list;
    {
      std::unique_ptr<TArbitraryNFPNester> nester = TArbitraryNFPNester::Create(FNestParam, 0);
      const double ratio = (TPathUtils::Area(piece, 1) / 1e10) / hull;
      if (Call.Remain < 2 || (ratio <= 2.5 && !FNestParam.CoedgeAll && withOffset)) {
        list = nester->NestSmallNfp(piece, shape, radian, withOffset, Call.Remain);
      } else {
        const bool flag = withOffset || (ratio > 5.0 && FCoedgeType == 0 &&
                                         shape->GetWidth() < FNestParam.CoedgeMinLength);
        list = nester->NestLargeNfp(piece, shape, radian, flag, Call.Remain);
      }
    }
    if (list == nullptr || list->empty()) break;
    Call.Remain -= static_cast<std::int32_t>(list->size());
    if (Result.empty() || FCoedgeType == -1) {
      Append(Result, *list);
    } else if (FCurrOtherTranses != nullptr) {
      FCurrOtherTranses->push_back(std::move(*list));
    }
  }
  if (FNestParam.CoedgeAll || !withOffset) FSchemeCoedge = dynamic_cast<TNestPart*>(shape) != nullptr ? 1 : 2;
}

}  // namespace quorvan
