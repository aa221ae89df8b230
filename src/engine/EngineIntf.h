// The engine's view of parts, plates and placed parts, and the two in-package engine objects.
//
// The placement engine never works on host or job-model classes directly: it sees a part through
// IENestPart, a plate through IENestPlate and a placed part through IENestedPart (interfaces of
// platform/rtl/Interface.h, identified by the GUIDs below). The job model's parts, plates and
// placed parts implement them; TNeNestPart and TNeNestPlate serve where the package needs an
// engine part or plate that belongs to no job object.
//
// Contract of this layer:
// - IHashedObject::GetID is the one id virtual of every engine-facing object (the job model's
//   TNestData implements it, so its GetId and the engine face's GetID are the same function).
//   IHashedObject and INestInterface are inherited virtually, so an object that is a TNestData and
//   an IENestPart at once has one id and one state counter.
// - GetID must be unique among the objects handed to one engine and stable for the object's life;
//   StateCount never decreases (larger means the outlines changed and must be read again).
// - The outline getters answer borrowed pointers to the object's own outlines (never copies; the
//   caller does not free them); a null pointer means the object has no such outline.
// - TNoRefObject: an interfaced object whose lifetime belongs to its creator. Its queries hand out
//   references that own nothing (NoRefShared): releasing the last one frees nothing, and the owner
//   must keep the object alive while any engine structure (a geometric pack) refers to it.
// - TNeNestPart / TNeNestPlate take a fresh id from GetLogUID, keep their own copies of the
//   outlines and never change after construction (state counter 0). The four-gap plate answers
//   GetDiffGapDist true when its four gaps differ by more than 1e-6, so that unequal margins are
//   applied side by side; GetGapDist answers the top gap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/appsys/Guid.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/Interface.h"

namespace quorvan {

inline constexpr TGUID IID_IHashedObject = TGUID::Parse("{DDFC22CD-2EC1-4E34-AB14-792AF127C3E8}");
inline constexpr TGUID IID_INestInterface = TGUID::Parse("{EFB24AE2-DA45-4A53-ADD9-F999B2973338}");
inline constexpr TGUID IID_IENestPart = TGUID::Parse("{B60ED7AE-D31B-4810-A94E-402D8517CCE4}");
inline constexpr TGUID IID_IENestPlate = TGUID::Parse("{D30ABD2A-B048-4C93-AD08-C137435083DC}");
inline constexpr TGUID IID_IENestedPart = TGUID::Parse("{67450AA6-E358-40EB-A850-83F12C4685C6}");

class IHashedObject : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_IHashedObject;
  using TParent = IInterface;

  virtual std::int64_t GetID() const = 0;
  // The same id under the job model's spelling.
  std::int64_t GetId() const { return GetID(); }
};

class INestInterface : public virtual IHashedObject {
 public:
  static constexpr TGUID IID = IID_INestInterface;
  using TParent = IHashedObject;

  // Version counter of the outlines; never decreases.
  virtual std::int32_t StateCount() const = 0;
};

class IENestPart : public virtual INestInterface {
 public:
  static constexpr TGUID IID = IID_IENestPart;
  using TParent = INestInterface;

  // The line-arc outlines (borrowed; null when the part has none).
  virtual const TLABHPolygonList* GetOriShape() = 0;
  // The polygon outlines (borrowed; null when the part has none).
  virtual const TVHPolygonList* GetShape() = 0;
  virtual std::string GetName() const = 0;
  virtual bool CanCoEdge() const = 0;
};

class IENestPlate : public virtual INestInterface {
 public:
  static constexpr TGUID IID = IID_IENestPlate;
  using TParent = INestInterface;

  // The plate outline (borrowed; null when the plate has none).
  virtual const TVHPolygon* GetShape() = 0;
  // Whether the four side margins apply one by one (else GetGapDist on every side).
  virtual bool GetDiffGapDist() const = 0;
  virtual double GetGapDist() const = 0;
  virtual void GetLRBTGapDist(double& LGapDist, double& RGapDist, double& BGapDist, double& TGapDist) const = 0;
};

class IENestedPart : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_IENestedPart;
  using TParent = IInterface;

  // The part placed, or null.
  virtual std::shared_ptr<IENestPart> GetPart() = 0;
  // Rotation in radians about the origin, then the translation (model units).
  virtual double GetRotation() const = 0;
  virtual TPoint2D GetTranslation() const = 0;
};

// An interfaced object owned by its creator (see the header comment).
class TNoRefObject : public TInterfacedObject {
 protected:
  std::shared_ptr<IInterface> Reference() override;
};

// An engine part that belongs to no job object.
class TNeNestPart : public TNoRefObject, public IENestPart {
 public:
  // Copies of both lists; the caller keeps its own.
  TNeNestPart(const TLABHPolygonList& LABShape, const TVHPolygonList& Shape, std::string Name, bool CanCoEdge);
  // A temporary part standing for a rectangle: name "Temp BoundBox Part", no line-arc outline, one
  // polygon whose one ring is the rectangle's closed outline (TVPolyline2D::FromRect).
  explicit TNeNestPart(const TRect2D& Rect);

  std::int64_t GetID() const override { return FID; }
  std::int32_t StateCount() const override { return FStateCount; }
  const TLABHPolygonList* GetOriShape() override { return &FLABShape; }
  const TVHPolygonList* GetShape() override { return &FShape; }
  std::string GetName() const override { return FName; }
  bool CanCoEdge() const override { return FCanCoEdge; }

 protected:
  bool Implements(const TGUID& iid) const override;

 private:
  std::int64_t FID;
  TLABHPolygonList FLABShape;
  TVHPolygonList FShape;
  std::string FName;
  bool FCanCoEdge;
  std::int32_t FStateCount = 0;
};

// An engine plate that belongs to no job object.
class TNeNestPlate : public TNoRefObject, public IENestPlate {
 public:
  // A copy of the polygon with four side margins: GetDiffGapDist answers whether they differ by
  // more than 1e-6, GetGapDist the top gap.
  TNeNestPlate(const TVHPolygon& Shape, double LGapDist, double RGapDist, double BGapDist, double TGapDist);
  // One margin on all four sides.
  TNeNestPlate(const TVHPolygon& Shape, double GapDist);

  std::int64_t GetID() const override { return FID; }
  std::int32_t StateCount() const override { return FStateCount; }
  const TVHPolygon* GetShape() override { return &FShape; }
  bool GetDiffGapDist() const override { return FDiffGapDist; }
  double GetGapDist() const override { return FGapDist; }
  void GetLRBTGapDist(double& LGapDist, double& RGapDist, double& BGapDist, double& TGapDist) const override;

 protected:
  bool Implements(const TGUID& iid) const override;

 private:
  std::int64_t FID;
  TVHPolygon FShape;
  bool FDiffGapDist;
  double FGapDist;
  double FLGapDist, FRGapDist, FBGapDist, FTGapDist;
  std::int32_t FStateCount = 0;
};

}  // namespace quorvan
