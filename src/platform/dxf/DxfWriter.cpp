/*
 * Builds DXF text in memory from polygon rings and then writes it out in one go. Each write method
 * makes its own document, whose constructor leaves the entities section open, adds the rings as
 * closed polylines or circles, and saves once. The file is not touched before saving, which also
 * ends the section and the text, so nothing can be added afterwards.
 */
#include "platform/dxf/DxfWriter.h"

#include <dxflib/dl_dxf.h>
#include <dxflib/dl_writer_ascii.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/appsys/AppSys.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// A bulge beyond this stands for a full circle.
constexpr double FullCircleBulge = 2147483647.0;

// The library's text writer with its output gathered in memory, so that the file itself is
// opened by WriteFile (no link followed, mode 0600). The file stream of the base stays closed.
class TDxfTextWriter : public DL_WriterA {
 public:
  TDxfTextWriter() : DL_WriterA("", DL_VERSION_2000) {}

  // Strips trailing zeros but keeps one digit after the point: 2.500000000000 becomes 2.5 and
  // 3.000000000000 becomes 3.0. Text without a point passes unchanged.
  void dxfReal(int gc, double value) const override {
    std::string text = Format("%.12f", value);
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.push_back('0');
    }
    dxfString(gc, text);
  }
  void dxfInt(int gc, int value) const override { dxfString(gc, std::to_string(value)); }
  void dxfHex(int gc, int value) const override { dxfString(gc, Format("%0X", static_cast<unsigned>(value))); }
  void dxfString(int gc, const char* value) const override { dxfString(gc, std::string(value)); }
  // The other overrides end here, so their output reaches FText and not the base's closed stream.
  // Codes are padded to three columns.
  void dxfString(int gc, const std::string& value) const override {
    FText << (gc < 10 ? "  " : (gc < 100 ? " " : "")) << gc << "\n" << value << "\n";
  }

  std::string Text() const { return FText.str(); }

 private:
  // Mutable because the library declares its output methods const.
  mutable std::ostringstream FText;
};

struct TVertex {
  // The bulge shapes the edge from this vertex to the next; the last vertex's bulge shapes the
  // closing edge.
  TPoint2D P;
  double Bulge = 0.0;
};

class TDxfDocument {
 public:
  TDxfDocument() {
    FDxf.writeHeader(FWriter);
    FWriter.sectionEnd();
    FWriter.sectionEntities();
  }

  void AddRing(const std::vector<TVertex>& vertices) {
    if (vertices.size() < 2) return;
    // Flag 1 closes the polyline, so callers must not repeat the first point at the end.
    FDxf.writePolyline(FWriter, DL_PolylineData(static_cast<int>(vertices.size()), 0, 0, 1), FAttributes);
    for (const TVertex& v : vertices) FDxf.writeVertex(FWriter, DL_VertexData(v.P.x, v.P.y, 0.0, v.Bulge));
    FDxf.writePolylineEnd(FWriter);
  }
  void AddCircle(const TPoint2D& Centre, double Radius) {
    FDxf.writeCircle(FWriter, DL_CircleData(Centre.x, Centre.y, 0.0, Radius), FAttributes);
  }
  void AddRing(const TVPolyline2D& Ring) {
    std::vector<TVertex> vertices;
    for (const TPoint2D& p : Ring.Points())
      if (vertices.empty() || p.DistanceTo(vertices.back().P) > 1e-9) vertices.push_back({p, 0.0});
    // The closed flag draws the last edge, so a repeated first point would add an edge of no
    // length.
    if (vertices.size() > 1 && vertices.back().P.DistanceTo(vertices.front().P) <= 1e-9) vertices.pop_back();
    AddRing(vertices);
  }
  void AddRing(const TLABPolyline& Ring) {
    // A full turn has no usable bulge: tan(2π / 4) comes out near 1.6e16 in doubles, far past the
    // limit.
    if (Ring.Count() == 1 && Ring[0].isArc && std::fabs(std::tan(Ring[0].sweep / 4.0)) > FullCircleBulge) {
      AddCircle(Ring[0].center, Ring[0].radius);
      return;
    }
    std::vector<TVertex> vertices;
    for (const TLABSegment& s : Ring.Segments()) {
      if (!s.isArc) {
        vertices.push_back({s.start, 0.0});
      } else if (std::fabs(std::tan(s.sweep / 4.0)) > FullCircleBulge) {
        // A full turn within a longer ring becomes two half turns, each of bulge tan(π / 4) = 1,
        // signed by direction.
        const double half = std::copysign(1.0, s.sweep);
        vertices.push_back({s.start, half});
        vertices.push_back({s.PointAt(0.5), half});
      } else {
        // A quarter turn gives tan(π / 8), about 0.414; a clockwise sweep gives a negative bulge.
        // Only starts are stored, so each element must end where the next begins.
        vertices.push_back({s.start, std::tan(s.sweep / 4.0)});
      }
    }
    AddRing(vertices);
  }

  void Save(const std::string& FileName) {
    FWriter.sectionEnd();
    FWriter.dxfEOF();
    const std::string text = FWriter.Text();
    // The mode applies only when the file is created; an existing file keeps its own.
    const int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Fail(FileName, std::strerror(errno));
    struct stat st {};
    // Checks the opened descriptor, not the path, which could name another file by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      Fail(FileName, "not a regular file");
    }
    std::size_t done = 0;
    // One write may take only part of the text, so the loop goes on from the bytes done.
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Copied first, since close may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::close(fd);
        Fail(FileName, reason);
      }
      done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0) Fail(FileName, std::strerror(errno));
  }

 private:
  [[noreturn]] static void Fail(const std::string& FileName, const std::string& reason) {
    throw ENestError("DXF file \"" + FileName + "\": cannot be written: " + reason);
  }

  DL_Dxf FDxf;
  TDxfTextWriter FWriter;
  DL_Attributes FAttributes{"0", 256, -1, "BYLAYER", 1.0};
};

}  // namespace

void TDxfWriter::WriteHPolygon(const TVHPolygon& Polygon, const std::string& FileName) {
  TDxfDocument doc;
  for (const TVPolyline2D& ring : Polygon.Rings()) doc.AddRing(ring);
  doc.Save(FileName);
}

void TDxfWriter::WriteLABHPolygon(const TLABHPolygon& Polygon, const std::string& FileName) {
  TDxfDocument doc;
  for (const TLABPolyline& ring : Polygon.Rings()) doc.AddRing(ring);
  doc.Save(FileName);
}

void TDxfWriter::WritePolylines(const TVPolyline2DList& Polylines, const std::string& FileName) {
  TDxfDocument doc;
  for (const TVPolyline2D& ring : Polylines) doc.AddRing(ring);
  doc.Save(FileName);
}

bool TDxfWriter::Implements(const TGUID& iid) const {
  return InterfaceIs<IDxfWriter>(iid) || TInterfacedObject::Implements(iid);
}

void RegisterDxfWriterService() { AppSys().RegisterService<IDxfWriter>(IID_IDxfWriter, std::make_shared<TDxfWriter>()); }

}  // namespace quorvan
