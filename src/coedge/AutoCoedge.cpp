#include "coedge/AutoCoedge.h"

#include <unordered_set>
#include <vector>

#include "jobmodel/NestIntf.h"
#include "jobmodel/NestedPart.h"
#include "jobmodel/PartBlock.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/CoedgeInfo.h"

namespace quorvan {

void AddCommonedGroupParts(const TNestedParts& Parts, TNestedPartGroupList& Groups) {
  std::unordered_set<const TNestedPart*> grouped;
  for (const auto& g : Groups)
    for (const TNestedPart* p : *g) grouped.insert(p);
  for (TNestedPart* p : Parts) {
    auto* group = dynamic_cast<TNestPartGroup*>(p->Part());
    if (group == nullptr || !group->IsCommoned() || grouped.count(p) != 0) continue;
    Groups.push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{p}));
    grouped.insert(p);
  }
}

void AdjustToCommon(TNestedParts& Parts, const TNsParam& Param, TNestedPartGroupList& Groups, double Tol) {
  (void)Tol;
  if (!Param.CanCoedge || Parts.Count() < 2) return;
  AddCommonedGroupParts(Parts, Groups);
}

void AdjustToCommon(TNestPartBlock* Block, const TNsParam& Param) {
  (void)Param;
  if (Block == nullptr) return;
  AddCommonedGroupParts(Block->NestedParts(), Block->CoedgedGroups());
}

void AdjustBlockToCommon(TNestPartBlock& Block, const TNsParam& Param, bool Divide) {
  (void)Block;
  (void)Param;
  (void)Divide;
}

void AdjustToCommonNew(TNestedParts& Parts, const TNsParam& Param, TNestedPartGroupList& Groups) {
  (void)Parts;
  (void)Param;
  (void)Groups;
}

void OutputCoedgeInfo(const TAutoCoedgeInfoPack& Pack) {
  if (!TGeometryLog::Enabled()) return;
  std::vector<TVPolyline2D> lines;
  lines.reserve(Pack.Items().size());
  for (const TAutoCoedgeInfo& info : Pack) lines.push_back(TPathUtils::CreatePolyline(info.NFPPath()));
  TGeometryLog::OutputDebugGeometry(lines, "lines");
}

}  // namespace quorvan
