// Placed parts: one part shape (an input part, its mirror copy or a whole group) standing on one
// plate at one rotation and translation; the list in which the nesters pass sets of placed parts
// around, with the measures they rank such sets by; and the per-plate common-edge groups.
//
// Contract of the unit:
// - TNestedPart is a TNestData (a fresh 64-bit id, no reference counting) and the engine's
//   IENestedPart: GetPart answers the placed shape's engine face when the shape is an input part
//   (TNestPart) and null otherwise; GetRotation and GetTranslation answer FRadian and FTrans. The
//   placed outline is the shape's outline turned by FRadian about the origin, then moved by
//   FTrans. Angles of GetAngle and BoundBoxOfAngle are degrees, everything else radians.
// - The shape and the plate are borrowed (never freed); the shape must outlive its placed parts.
// - The radian is stored snapped to the engine's angle grid (RadianStdFixAccuracy); a radian that
//   is not finite raises ENestError before anything is registered.
// - Registry. A new placed part registers itself in its shape's document under its id and keeps a
//   link to that document (a shape without document registers nowhere). Its destructor takes the
//   entry out again; the document's destructor (and its ClearAll) clears the link of every part
//   it still holds. So the part or the document may be freed first, and the document never hands
//   out a freed part. Parts and their document are freed on one thread (or after every other
//   thread has stopped using them).
// - SetTrans and SetRadian change nothing while the document's engine holds the part's id among
//   its placed parts: a placement, once made, is fixed.
// - CurrGroupId is the next user-defined group id (process-wide). Handing one out (reading it,
//   recording it, decrementing it) is one step under CurrGroupIdLock(); InitialzeCurrGroupId takes
//   the lock too. AssignGroupId only reads it (atomically) and is called inside that step.
// - TNestedParts is an ordered list of placed parts that owns its items (frees them when they
//   leave the list or the list is freed) or, when made non-owning, only refers to them. Add of a
//   std::unique_ptr needs an owning list, Add of a plain pointer a non-owning one (ENestError
//   otherwise, nothing changed). Items are never null. The measures read each item's source
//   shape: its origin part (the unmirrored shape of a mirror part).
// - CheckCollision answers true ("a collision") also when the engine's test fails: a layout that
//   could not be verified counts as colliding; the failure is logged.
// - Neither class locks: a placed part and a list are changed by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "containers/ContainerUtils.h"
#include "containers/Dictionary.h"
#include "containers/GroupSet.h"
#include "containers/OwnValueDic.h"
#include "engine/EngineIntf.h"
#include "jobmodel/NestData.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestPartShape;
class TNestPlate;
class TNestGeometricPack;

class TNestedPart : public TNestData, public IENestedPart {
 public:
  TNestedPart(TNestPlate* APlate, TNestPartShape* AShape, const TPoint2D& Trans, double Radian);
  ~TNestedPart() override;
  TNestedPart(const TNestedPart&) = delete;
  TNestedPart& operator=(const TNestedPart&) = delete;

  // A new placed part with the same plate, shape, translation and radian (new id, continue index
  // −1, registered like any new one).
  std::unique_ptr<TNestedPart> Clone() const;

  TNestPartShape* Part() const { return FPart; }
  TNestPlate* Plate() const { return FPlate; }
  void SetPlate(TNestPlate* APlate) { FPlate = APlate; }
  const TPoint2D& Trans() const { return FTrans; }
  double Radian() const { return FRadian; }
  std::int32_t ContinueIdx() const { return FContinueIdx; }
  void SetContinueIdx(std::int32_t Value) { FContinueIdx = Value; }
  // The document the part registered in; null without one or once that document is gone.
  TNestDocument* NestDocument() const { return FNestDocument; }

  // IENestedPart.
  std::shared_ptr<IENestPart> GetPart() override;
  double GetRotation() const override { return FRadian; }
  TPoint2D GetTranslation() const override { return FTrans; }

  // FRadian in degrees.
  double GetAngle() const;
  // Ignored while the engine holds the part's id (see the header comment).
  void SetTrans(const TPoint2D& P);
  void SetRadian(double R);
  // FContinueIdx < 0.
  bool IsNew() const { return FContinueIdx < 0; }

  // The next user-defined group id (−2, −3, ...) and the lock of its hand-out.
  static std::atomic<std::int32_t> CurrGroupId;
  static std::mutex& CurrGroupIdLock();
  // CurrGroupId := −2 (under the lock).
  static void InitialzeCurrGroupId();
  // FContinueIdx := CurrGroupId.
  void AssignGroupId();

  // The shape's box at the placed angle (BoundBoxOfAngle of GetAngle), moved by the translation;
  // the invalid rectangle without shape.
  TRect2D BoundBox() const;
  // The box the part would have if the whole placement were turned by a further Angle degrees
  // about the origin.
  TRect2D BoundBoxOfAngle(double Angle) const;
  // One side of the box lies on the same side of Rect: maximum y or maximum x within 0.003,
  // minimum x or minimum y within 0.00301.
  bool IsWelt(const TRect2D& Rect) const;
  // The area the part takes from the point of view of AShape: the net area when AShape's hull
  // area × 1.002 fits the part's largest hole, else the hull area.
  double ActualArea(TNestPartShape* AShape) const;
  // The same object, or the same plate and shape with angles (degrees) and translations within
  // 1e-6.
  bool SameAs(const TNestedPart& Other) const;
  // A copy of the outer loop of the shape's first polygon at the placement (empty without one).
  TVPolyline2D Outline() const;
  // A copy of the shape's polygons at the placement.
  TVHPolygonList GetPolygons() const;
  // The placed shape, or for a mirror part the part it mirrors.
  TNestPartShape* GetOriginPart() const;

 protected:
  bool Implements(const TGUID& iid) const override;

 private:
  friend class TNestDocument;

  TNestPartShape* FPart;  // borrowed
  TNestPlate* FPlate;     // borrowed
  TPoint2D FTrans;
  double FRadian;
  std::int32_t FContinueIdx = -1;
  TNestDocument* FNestDocument = nullptr;  // borrowed; cleared by the document when it goes
};

// Shape → count (or amount) dictionaries of the placed-part measures.
using TShapeCountDict = TDictionary<TNestPartShape*, std::int32_t>;

class TNestedParts {
 public:
  explicit TNestedParts(bool OwnsObjects = true) : FOwnsObjects(OwnsObjects) {}
  ~TNestedParts();
  TNestedParts(const TNestedParts&) = delete;
  TNestedParts& operator=(const TNestedParts&) = delete;

  bool OwnsObjects() const { return FOwnsObjects; }
  // Switches ownership (a discarded scheme is freed by switching the list to owning before it goes).
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The item at the index (ENestError "Index out of range." outside 0 .. Count-1).
  TNestedPart* operator[](std::int32_t Index) const;
  TNestedPart* First() const { return (*this)[0]; }
  TNestedPart* Last() const { return (*this)[Count() - 1]; }
  // Owning list: appends the part and owns it from now on.
  TNestedPart* Add(std::unique_ptr<TNestedPart> Part);
  // Non-owning list: appends a reference.
  void Add(TNestedPart* Part);
  // Index of the item, −1 when absent.
  std::int32_t IndexOf(const TNestedPart* Part) const;
  // Appends the items of Other in order. A list that does not own its items appends references
  // (Other unchanged); an owning list takes the items over: from a list that does not own them
  // (the hand-over after Other's owning flag was switched off), or from an owning Other, which is
  // left empty. Other being this list raises ENestError.
  void AddRange(TNestedParts& Other);
  // Takes the item at the index out (freed when the list owns it).
  void Delete(std::int32_t Index);
  // Takes Count items from Index on out (freed when the list owns them); a range outside the list
  // raises ENestError "Index out of range." and changes nothing; Count 0 does nothing.
  void DeleteRange(std::int32_t Index, std::int32_t Count);
  // Takes the first entry of the part out (freed when the list owns it); its former index or −1.
  std::int32_t Remove(const TNestedPart* Part);
  // Takes the item at the index out of an owning list and hands it over.
  std::unique_ptr<TNestedPart> Extract(std::int32_t Index);
  void Clear();
  // Swaps the items at the two indexes (ENestError "Index out of range." outside 0 .. Count-1).
  void Exchange(std::int32_t A, std::int32_t B);
  const std::vector<TNestedPart*>& Items() const { return FItems; }
  // Stable merge sort by a three-way comparer of two placed parts (TListUtils::MergeSort: in
  // bounds and one order whatever the comparer answers).
  template <class C>
  void Sort(C Compare) {
    TListUtils::MergeSort(FItems, Compare);
  }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  // --- Measures (items in list order; "source" is an item's origin part) ---
  // Sum of the placed shapes' net areas.
  double Area() const;
  double ActualArea(TNestPartShape* AShape) const;
  double HullArea() const;
  std::int32_t HullAreaLessCount(double Bound) const;
  // Sum of the absolute areas of the source shapes' unrotated boxes.
  double BoundBoxSumArea() const;
  // Union of the items' boxes; invalid for an empty list.
  TRect2D BoundBox() const;
  // HullArea over the area of BoundBox; 0 when that area is not above 1e-12.
  double FillRatio() const;
  // Smallest source fill ratio, from 1.0.
  double MinFillRatio() const;
  // Outer loops of the union of the items' boxes, each grown by half the first shape's spacing
  // plus max(0.01, Gap); empty for an empty list.
  TVPolyline2DList BoundBoxUnion(double Gap) const;
  // A new non-owning list of the items placed with the shape.
  std::unique_ptr<TNestedParts> GetPartNested(const TNestPartShape* AShape) const;
  std::int32_t PartNested(const TNestPartShape* AShape) const;
  // Every item is of the shape (true for an empty list).
  bool IsFromPart(const TNestPartShape* AShape) const;
  // The distinct placed shapes in first-seen order.
  TNestPartShapes CollectParts() const;
  // Origin part → number of input parts placed (CollectAmount).
  TShapeCountDict CollectPartsAmount() const;
  // Number of distinct placed shapes.
  std::int32_t PartCount() const;
  bool ContainsMaster() const;
  // Lowers the entry of each item's shape by n, once per item.
  void DeductAmount(TShapeCountDict& Amounts, std::int32_t n) const;
  // True when the engine finds the items (from index 0 with WithFirst, else from index 1)
  // overlapping or leaving a plate over their box grown by 10, at tolerance max(0.01, Gap); true
  // also when the test fails (see the header comment).
  bool CheckCollision(double Gap, bool WithFirst) const;
  // Size of the largest class of items agreeing in angle (mode 0), in angle and x (−1) or in
  // angle and y (1); see the implementation for other modes.
  std::int32_t GetPartMaxCount(std::int32_t Mode) const;
  // Sum of the two largest (source box area − source hull area).
  double MaxEncircleArea() const;
  bool SameAs(const TNestedParts& Other) const;
  // Every source has fill ratio ≥ 0.94 or shape feature 2 (true for an empty list).
  bool IsAllRect() const;
  // No item is a part group (true for an empty list).
  bool IsAllSinglePart() const;
  std::uint32_t TotalOutlinePoints() const;
  // A group of the same placed parts (not owning them).
  TGroup<TNestedPart*> ToCoedgeGroup() const;
  // One engine pack of all items, each shape's pack turned by the item's radian and moved by its
  // translation; ENestError "Empty NestedParts!" for an empty list.
  std::unique_ptr<TNestGeometricPack> GetGeoInfo() const;
  // Turns every placement by Radian about the origin, or moves it by V, through SetRadian and
  // SetTrans (placements the engine holds stay).
  void Rotate(double Radian);
  void Translate(const TPoint2D& V);
  // AssignGroupId on the items from index From to the end.
  void AssignGroupId(std::int32_t From);
  // Writes nothing.
  void OutputGeometry(const std::string& Name) const;

 private:
  std::vector<TNestedPart*> FItems;
  bool FOwnsObjects;
};

// The common-edge groups of one plate: each group is one set of placed parts that share cut
// lines.
class TPlateCoedgeInfo : public TGroupSet<TNestedPart*> {
 public:
  // A new set holding copies of the same groups.
  std::unique_ptr<TPlateCoedgeInfo> Clone() const;
};

// Plate index → that plate's common-edge groups (owned).
class TPlateCoedgeInfoDict : public TObjectMap<std::int32_t, TPlateCoedgeInfo> {
 public:
  // The stored value (still owned), null when the key is absent.
  TPlateCoedgeInfo* GetCoedgeInfo(std::int32_t Key) const { return GetValue(Key); }
};

}  // namespace quorvan
