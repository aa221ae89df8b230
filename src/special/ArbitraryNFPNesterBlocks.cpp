// Blocks of the free-angle NFP nester (see the header): placed copies of the unit within an
// amount of parts, region after region.
#include <cmath>

#include "engine/NestEngine.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "special/ArbitraryNFPNester.h"

namespace quorvan {

namespace {

// Block kind of the blocks made here.
constexpr std::uint8_t RegularNfpBlockKind = 15;

// A region is worth a lattice when it exceeds this many times the unit's hull area.
constexpr double LatticeAreaFactor = 3.0;

}  // namespace

std::unique_ptr<TNestPartBlock> TArbitraryNFPNester::RegularNest0(const TPaths& Region, TNestPartShape* Unit,
                                                                  double Radian, bool WithOffset, std::int32_t Count) {
  return RegularNest(Region, Unit, Radian, WithOffset, Count, true);
}

std::unique_ptr<TNestPartBlock> TArbitraryNFPNester::RegularNest1(const TPaths& Region, TNestPartShape* Unit,
                                                                  double Radian, bool WithOffset, std::int32_t Count) {
  return RegularNest(Region, Unit, Radian, WithOffset, Count, false);
}

// Count is in parts, while the position search takes it as a number of copies; the loop over the
// positions applies FRatio.
std::unique_ptr<TNestPartBlock> TArbitraryNFPNester::RegularNest(const TPaths& Region, TNestPartShape* Unit,
                                                                 double Radian, bool WithOffset, std::int32_t Count,
                                                                 bool LatticeFirst) {
  // This tests the rest left by earlier work, not Count; the position search then overwrites
  // FRestAmt.
  if (FRestAmt < FRatio) return nullptr;
  std::unique_ptr<TVPoint2DList> positions = LatticeFirst ? NestLargeNfp(Region, Unit, Radian, WithOffset, Count)
                                                          : NestSmallNfp(Region, Unit, Radian, WithOffset, Count);
  if (!positions) return nullptr;
  const std::int64_t R = Count;
  TNestedParts parts(true);
  // Only whole copies go in: with FRatio 2 and Count 5, two copies (four parts) fit and a third
  // would need six. The 64-bit product cannot overflow for large amounts.
  for (std::size_t i = 0; i < positions->size() && static_cast<std::int64_t>(i + 1) * FRatio <= R; ++i)
    Unit->GenerateNestedParts(nullptr, (*positions)[i], Radian, parts);
  std::unique_ptr<TNestPartBlock> block = TNestPartBlock::GenerateBlock(parts, nullptr, false);
  // The lattice pass leaves FRestAmt lowered by its copies, so it is reset here; without a block,
  // nothing counts as placed.
  FRestAmt = Count;
  if (!block) return nullptr;
  block->FBlockType = RegularNfpBlockKind;
  FRestAmt = Count - block->NestedParts().Count();
  if (!WithOffset) {
    auto groups = std::make_unique<TNestedPartGroupList>();
    // The group takes its pointers from the block's list, because the local list ends with this
    // method.
    groups->push_back(std::make_unique<TGroup<TNestedPart*>>(block->NestedParts().Items()));
    block->SetCoedged(std::move(groups));
    block->SetIsCommoned(true);
  }
  return block;
}

std::unique_ptr<TNestedParts> TArbitraryNFPNester::PlaceParts(TPathsList* Regions, TNestPartShape* Unit,
                                                              double Radian) {
  auto result = std::make_unique<TNestedParts>(true);
  if (Regions == nullptr) return result;
  for (std::size_t k = 0; k < Regions->size(); ++k) {
    const TPaths region = (*Regions)[k];
    if (region.empty() || region.front().empty()) continue;
    const double area = std::fabs(TPathUtils::Area(region.front()));
    // The hull area is in model units and the region area in integer units squared, hence the
    // double scaling: a hull of 50 sets the limit at 150 model units squared, or 1.5e12.
    const bool lattice = area > Unit->GetHullArea() * LatticeAreaFactor * IntScale * IntScale;
    // FRestAmt goes in by value as Count and comes back lowered by the parts placed, so the amount
    // carries over from region to region; a null block leaves it unchanged.
    std::unique_ptr<TNestPartBlock> block = lattice ? RegularNest0(region, Unit, Radian, FWithOffset, FRestAmt)
                                                    : RegularNest1(region, Unit, Radian, FWithOffset, FRestAmt);
    if (!block) continue;
    // The block is destroyed at the end of this pass, so the result needs its own clones.
    for (TNestedPart* part : block->NestedParts()) result->Add(part->Clone());
    if (FRestAmt < 1) break;
    if (k + 1 == Regions->size()) break;
    TNestGeometricPack* own = Unit->GetGeometricInfo();
    TNestGeometricPack* placed = block->GetGeometricInfo();
    if (own == nullptr || placed == nullptr) break;  // later regions could not be kept clear of the block
    // The block's parts already carry their angle, so its pack enters at 0 and only the unit is
    // turned by Radian.
    const TNFP nfp = Unit->GetNestEngine().CalcPartPacksNFP(*own, Radian, *placed, 0.0, ntExact, true);
    // Cuts add up: the third region loses the space around the blocks of the first and second. One
    // cut away entirely is skipped by the empty test above.
    for (std::size_t j = k + 1; j < Regions->size(); ++j)
      (*Regions)[j] =
          TClipperUtils::Difference((*Regions)[j], nfp.Paths, ClipperLib::pftPositive, ClipperLib::pftPositive);
  }
  return result;
}

}  // namespace quorvan
