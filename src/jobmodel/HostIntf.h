// The host interfaces of automatic nesting: the parts (INestPart) and plate spaces (INestSpace) the
// host hands to the package, the result summary (INestResultInfo) the package serves, and the four
// interfaces of the host's part and plate database, which the package declares but never calls.
//
// Contract of this layer:
// - The interfaces are those of platform/rtl/Interface.h: abstract classes with their GUIDs, held
//   by std::shared_ptr. The host implements INestPart and INestSpace; the package keeps a reference
//   to every interface it holds (the source part or space of an input part or plate).
// - Ownership of what the operations answer: INestPart::GetShape and INestSpace::GetShape hand a new
//   outline to the caller (std::unique_ptr); INestPart::GetGeometricPack and
//   INestSpace::GetOutputShape answer outlines the host keeps (borrowed pointers, never freed).
// - INestPart is called from several worker threads at once (for different parts): a host
//   implementation must answer concurrently. INestSpace is called on the dispatcher's thread.
// - Operations are listed in their slot order. INestPart slots 7 and 8 and INestSpace slot 4 are
//   never called and not declared. INestPart slot 9, the part's engine view, is read by the remote
//   task writer; its default answers none, so a host that never exports remote tasks need not
//   implement it.
// - The database interfaces (INestDbPart, INestDbPlate, INestDb, INestDbService) carry their GUIDs
//   only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineIntf.h"
#include "jobmodel/NestIntf.h"
#include "platform/appsys/Guid.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/Interface.h"

namespace quorvan {

// A rigid set of engine parts handled as one unit (defined with the engine's NFP routines).
class TNestGeometricPack;

inline constexpr TGUID IID_INestPart = TGUID::Parse("{099F69E7-3143-4DD5-BCB7-053419A00EF2}");
inline constexpr TGUID IID_INestSpace = TGUID::Parse("{C14EFDA2-41F6-4D9D-8885-F6F3755B73E3}");
inline constexpr TGUID IID_INestResultInfo = TGUID::Parse("{BE84AC19-9358-4434-A63E-C78DB55F7CF0}");
inline constexpr TGUID IID_INestDbPart = TGUID::Parse("{CE3700BF-58C8-4A6A-AAE4-292264A0CD46}");
inline constexpr TGUID IID_INestDbPlate = TGUID::Parse("{692A2902-33CB-4534-985A-CB89166E0BD5}");
inline constexpr TGUID IID_INestDb = TGUID::Parse("{DEB78C19-55B6-4EB0-9696-FC4B2C286BA2}");
inline constexpr TGUID IID_INestDbService = TGUID::Parse("{D33FE315-0F47-4FFC-83BD-B4F7FDBF8F53}");

// One input part, implemented by the host.
class INestPart : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_INestPart;
  using TParent = IInterface;

  // 1: a new list of the part's outlines (polygons with holes); the caller owns it.
  virtual std::unique_ptr<TVHPolygonList> GetShape() = 0;
  // 2: the number of copies to nest.
  virtual std::int32_t GetAmount() = 0;
  // 3: the part parameters, every field set; Priority -1 keeps the part out of the job.
  virtual TNsPartParam GetPartParam() = 0;
  // 4: the part to report in results.
  virtual std::shared_ptr<INestPart> GetSource() = 0;
  // 5: the mirrored twin, or null for none; asked only when the part parameters allow mirroring.
  virtual std::shared_ptr<INestPart> GetMirrorPart() = 0;
  // 6: the part's engine geometry (kept by the host part; its first engine part carries the
  // outlines); null or empty for a part without outlines.
  virtual TNestGeometricPack* GetGeometricPack() = 0;
  // 9: the part's engine view, whose line-arc outlines keep the true arcs; none by default.
  virtual std::shared_ptr<IENestPart> GetEnginePart() { return nullptr; }
};

// One plate or free space of a plate, implemented by the host.
class INestSpace : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_INestSpace;
  using TParent = IInterface;

  // 1: a new plate outline; the caller takes it over.
  virtual std::unique_ptr<TVHPolygon> GetShape() = 0;
  // 2: the plate parameters: the margins (GapDist always, the four sides when DiffGapDist) and
  // AlterableSize (above 0: the plate's size may vary).
  virtual TNsPlateParam GetPlateParam() = 0;
  // 3: the space to report in results.
  virtual std::shared_ptr<INestSpace> GetSource() = 0;
  // 5: the number of copies of the plate.
  virtual std::int32_t GetAmount() = 0;
  // 6: true for a plate on which an earlier nesting continues.
  virtual bool GetIsContinue() = 0;
  // 7: the outline to write for the plate (kept by the space).
  virtual const TVHPolygon* GetOutputShape() = 0;
};

// The summary of one nesting result, served by the package.
class INestResultInfo : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_INestResultInfo;
  using TParent = IInterface;

  // 1: a new summary read back from the text form of ToString.
  virtual std::shared_ptr<INestResultInfo> CreateFromString(const std::string& text) = 0;
  // 2: the ranking of this result against other (positive: this one is better).
  virtual std::int32_t CompareWith(INestResultInfo& other) = 0;
  // 3: the text form of the summary.
  virtual std::string ToString() = 0;
};

// The host's part and plate database: identities only; the package makes no call through them.
class INestDbPart : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_INestDbPart;
  using TParent = IInterface;
};

class INestDbPlate : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_INestDbPlate;
  using TParent = IInterface;
};

class INestDb : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_INestDb;
  using TParent = IInterface;
};

class INestDbService : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_INestDbService;
  using TParent = IInterface;
};

// Lists of references in which the host hands over the parts and spaces of a job.
using TINestPartList = std::vector<std::shared_ptr<INestPart>>;
using TINestSpaceList = std::vector<std::shared_ptr<INestSpace>>;
using TINestDbPartList = std::vector<std::shared_ptr<INestDbPart>>;
using TINestDbPlateList = std::vector<std::shared_ptr<INestDbPlate>>;

}  // namespace quorvan
