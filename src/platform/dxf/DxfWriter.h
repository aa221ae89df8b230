// The host's DXF writer service: outlines written as DXF files through libdxflib, found by the
// package through the application system under IID_IDxfWriter.
//
// Contract of the dxf writer:
// - Operations in order: WriteHPolygon (a polygon with holes), WriteLABHPolygon (a line-arc
//   polygon with holes), WritePolylines (a list of polylines). Each writes one DXF file (R2000
//   text) at the given full path, in model units, replacing a regular file there.
// - One closed LWPOLYLINE per ring (a repeated closing point is dropped). Line-arc rings keep
//   their arcs as bulges (tan(sweep / 4)); a ring that is one full circle (whose bulge would
//   exceed 2147483647.0) is written as a CIRCLE about its centre, and a full-circle element inside
//   a longer ring as two half turns. Rings and polylines with fewer than two distinct points are
//   left out. ReadDxfOutline reads the files back.
// - The file is opened without following a symbolic link and created with mode 0600. A file
//   that cannot be written raises ENestError "DXF file "<path>": cannot be written: <reason>".
// - RegisterDxfWriterService puts a TDxfWriter into AppSys() under IID_IDxfWriter (replacing an
//   earlier one). A writer keeps no state; calls from several threads do not meet.
#pragma once

#include <string>

#include "platform/appsys/Guid.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/Interface.h"

namespace quorvan {

inline constexpr TGUID IID_IDxfWriter = TGUID::Parse("{330B54D8-2664-4F18-BBC4-21452783B2E6}");

class IDxfWriter : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_IDxfWriter;
  using TParent = IInterface;

  virtual void WriteHPolygon(const TVHPolygon& Polygon, const std::string& FileName) = 0;
  virtual void WriteLABHPolygon(const TLABHPolygon& Polygon, const std::string& FileName) = 0;
  virtual void WritePolylines(const TVPolyline2DList& Polylines, const std::string& FileName) = 0;
};

class TDxfWriter : public TInterfacedObject, public IDxfWriter {
 public:
  void WriteHPolygon(const TVHPolygon& Polygon, const std::string& FileName) override;
  void WriteLABHPolygon(const TLABHPolygon& Polygon, const std::string& FileName) override;
  void WritePolylines(const TVPolyline2DList& Polylines, const std::string& FileName) override;

 protected:
  bool Implements(const TGUID& iid) const override;
};

void RegisterDxfWriterService();

}  // namespace quorvan
