#include "remote/TaskWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/appsys/AppSys.h"
#include "platform/dxf/DxfWriter.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "platform/zip/Zip.h"
#include "remote/TurvelApiTools.h"

namespace quorvan {

namespace {

// Host zip writer method 1: Deflate.
constexpr int kZipDeflate = 1;

std::shared_ptr<IDxfWriter> DxfWriterService() {
  std::shared_ptr<IDxfWriter> writer = AppSys().GetService<IDxfWriter>(IID_IDxfWriter);
  if (writer == nullptr) throw ENestError("DxfWriter not exist!");
  return writer;
}

// Writes text to a new file (never through a link, never over an existing entry).
void WriteNewFile(const std::string& path, const std::string& text) {
  TTextFileWriter out;
  if (out.CreateNew(path) != TCreateFileResult::cfCreated)
    throw ENestError("Remote task: the file \"" + path + "\" cannot be created");
  if (!out.Write(text)) throw ENestError("Remote task: the file \"" + path + "\" cannot be written");
  out.Close();
}

void MakeNewFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0)
    throw ENestError("Remote task: the folder \"" + path + "\" cannot be made: " + std::strerror(errno));
}

}  // namespace

std::string RemoteArchivePassword() {
  const std::string p = AppSys().GetSetting("ZLQPassword");
  return p.empty() ? std::string(DefaultRemotePassword) : p;
}

// --- TNestTurvelWriter ---

void TNestTurvelWriter::OutputPolygon(const TVHPolygon&, const std::string&) {}

void TNestTurvelWriter::OutputPlatePolygon(INestSpace& Space, const std::string& FileName) {
  if (const TVHPolygon* outline = Space.GetOutputShape()) OutputPolygon(*outline, FileName);
}

TNestTurvelWriter::TJson TNestTurvelWriter::ParamToSO(const TNsParam& Param) {
  return TJson::parse(Param.ToSuperObject()->Dump());
}

std::string TNestTurvelWriter::OutlineFile(const char* Kind, std::int32_t Index) const {
  return FJsonFilePath + FJsonFileName + "/" + Kind + std::to_string(Index) + FFileExt;
}

std::string TNestTurvelWriter::OutlineRelative(const char* Kind, std::int32_t Index) const {
  return FJsonFileName + "\\" + Kind + std::to_string(Index) + FFileExt;
}

TNestTurvelWriter::TJson TNestTurvelWriter::PartEntry(INestPart& Part, std::int32_t Index) const {
  TJson e = TJson::object();
  e["PartId"] = Index;
  e["Path"] = OutlineRelative("Part", Index);
  e["Amount"] = Part.GetAmount();
  e["RotateLock"] = Part.GetPartParam().NotFreeRotate;
  e["Name"] = "Part" + std::to_string(Index);
  return e;
}

TNestTurvelWriter::TJson TNestTurvelWriter::PartToSO(INestPart& Part, std::int32_t Index) {
  const std::unique_ptr<TVHPolygonList> shape = Part.GetShape();
  if (shape != nullptr && !shape->Empty()) OutputPolygon((*shape)[0], OutlineFile("Part", Index));
  return PartEntry(Part, Index);
}

void TNestTurvelWriter::AddPlateKeys(TJson& Entry, INestSpace& Space, std::int32_t Index) const {
  const TVHPolygon* outline = Space.GetOutputShape();
  const TRect2D box = outline != nullptr && !outline->Empty() ? outline->BoundBox() : TRect2D();
  const TPlateGapRec gap = Space.GetPlateParam().PlateGap;
  Entry["PlateId"] = Index;
  Entry["Name"] = "Plate" + std::to_string(Index);
  Entry["Amount"] = Space.GetAmount();
  Entry["Width"] = box.Width();
  Entry["Height"] = box.Height();
  Entry["PlateGap"] = gap.GapDist;
  Entry["LeftGap"] = gap.LGapDist;
  Entry["RightGap"] = gap.RGapDist;
  Entry["TopGap"] = gap.TGapDist;
  Entry["BottomGap"] = gap.BGapDist;
}

TNestTurvelWriter::TJson TNestTurvelWriter::PlateToSO(INestSpace& Space, std::int32_t Index) {
  TJson e = TJson::object();
  const TVHPolygon* outline = Space.GetOutputShape();
  const bool rect = outline != nullptr && outline->Count() == 1 && outline->Outer().IsRect(true);
  if (!rect) {
    OutputPlatePolygon(Space, OutlineFile("Plate", Index));
    e["Path"] = OutlineRelative("Plate", Index);
  }
  AddPlateKeys(e, Space, Index);
  return e;
}

TNestTurvelWriter::TJson TNestTurvelWriter::PlatesToSO(const TINestSpaceList& Spaces) {
  TJson a = TJson::array();
  for (std::size_t i = 0; i < Spaces.size(); ++i) a.push_back(PlateToSO(*Spaces[i], static_cast<std::int32_t>(i)));
  return a;
}

TNestTurvelWriter::TJson TNestTurvelWriter::PartsToSO(const TINestPartList& Parts) {
  TJson a = TJson::array();
  for (std::size_t i = 0; i < Parts.size(); ++i) a.push_back(PartToSO(*Parts[i], static_cast<std::int32_t>(i)));
  return a;
}

void TNestTurvelWriter::OutputPlatePolygon(TNestPlate& Plate, const std::string& FileName) {
  const TVHPolygonList* polygons = Plate.GetPolygons();
  if (polygons != nullptr && !polygons->Empty()) OutputPolygon((*polygons)[0], FileName);
}

TNestTurvelWriter::TJson TNestTurvelWriter::PartToSO(TNestPartShape& Shape, std::int32_t Index) {
  const TVHPolygonList* polygons = Shape.GetPolygons();
  if (polygons != nullptr && !polygons->Empty()) OutputPolygon((*polygons)[0], OutlineFile("Part", Index));
  TJson e = TJson::object();
  e["PartId"] = Index;
  e["Path"] = OutlineRelative("Part", Index);
  e["Amount"] = Shape.GetTotal();
  e["RotateLock"] = Shape.IsLock();
  e["Name"] = "Part" + std::to_string(Index);
  return e;
}

TNestTurvelWriter::TJson TNestTurvelWriter::PartsToSO(const TNestPartShapes& Shapes) {
  TJson a = TJson::array();
  for (std::int32_t i = 0; i < Shapes.Count(); ++i) a.push_back(PartToSO(*Shapes[i], i));
  return a;
}

TNestTurvelWriter::TJson TNestTurvelWriter::PlateToSO(TNestPlate& Plate, std::int32_t Index) {
  TJson e = TJson::object();
  if (!Plate.IsRect()) {
    OutputPlatePolygon(Plate, OutlineFile("Plate", Index));
    e["Path"] = OutlineRelative("Plate", Index);
  }
  const TRect2D box = Plate.OriginalBoundBox();
  double l = 0.0, r = 0.0, b = 0.0, t = 0.0;
  Plate.GetLRBTGapDist(l, r, b, t);
  e["PlateId"] = Index;
  e["Name"] = "Plate" + std::to_string(Index);
  e["Amount"] = Plate.Ratio();
  e["Width"] = box.Width();
  e["Height"] = box.Height();
  e["PlateGap"] = Plate.GetGapDist();
  e["LeftGap"] = l;
  e["RightGap"] = r;
  e["TopGap"] = t;
  e["BottomGap"] = b;
  return e;
}

TNestTurvelWriter::TJson TNestTurvelWriter::PlatesToSO(const TNestPlates& Plates) {
  TJson a = TJson::array();
  for (std::int32_t i = 0; i < Plates.Count(); ++i) a.push_back(PlateToSO(*Plates[i], i));
  return a;
}

void TNestTurvelWriter::PrepareTask(const std::string& JsonPath, const TNsParam& Param) {
  const std::size_t slash = JsonPath.find_last_of('/');
  FJsonFilePath = slash == std::string::npos ? std::string() : JsonPath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? JsonPath : JsonPath.substr(slash + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  FJsonFileName = name;
  if (!FJsonFilePath.empty() && !DirectoryExists(FJsonFilePath.substr(0, FJsonFilePath.size() - 1)))
    ForceDirectories(FJsonFilePath.substr(0, FJsonFilePath.size() - 1));
  MakeNewFolder(FJsonFilePath + FJsonFileName);
  FParam = Param;
}

void TNestTurvelWriter::SaveTask(const std::string& JsonPath, TJson Param, TJson Parts, TJson Plates) {
  TJson task = TJson::object();
  task["Param"] = std::move(Param);
  task["Parts"] = std::move(Parts);
  task["Plates"] = std::move(Plates);
  WriteNewFile(JsonPath, task.dump(-1, ' ', true, TJson::error_handler_t::strict));
}

void TNestTurvelWriter::WriteNestTaskToJson(const TINestPartList& Parts, const TINestSpaceList& Spaces,
                                            const TNsParam& Param, const std::string& JsonPath) {
  PrepareTask(JsonPath, Param);
  TJson param = ParamToSO(Param);
  TJson parts = PartsToSO(Parts);
  SaveTask(JsonPath, std::move(param), std::move(parts), PlatesToSO(Spaces));
}

void TNestTurvelWriter::WriteNestTaskToJson(const TNestPartShapes& Shapes, const TNestPlates& Plates,
                                            const TNsParam& Param, const std::string& JsonPath) {
  PrepareTask(JsonPath, Param);
  TJson param = ParamToSO(Param);
  TJson parts = PartsToSO(Shapes);
  SaveTask(JsonPath, std::move(param), std::move(parts), PlatesToSO(Plates));
}

// --- TNestTurvelDxfWriter ---

TNestTurvelDxfWriter::TNestTurvelDxfWriter() : FNestTime(TTurvelApiTools::FMinNestTime.load()) { FFileExt = ".dxf"; }

void TNestTurvelDxfWriter::OutputPolygon(const TVHPolygon& Polygon, const std::string& FileName) {
  DxfWriterService()->WriteHPolygon(Polygon, FileName);
}

void TNestTurvelDxfWriter::OutputOriPolygon(const TLABHPolygon& Polygon, const std::string& FileName) {
  DxfWriterService()->WriteLABHPolygon(Polygon, FileName);
}

TNestTurvelWriter::TJson TNestTurvelDxfWriter::ParamToSO(const TNsParam& Param) {
  TJson p = TNestTurvelWriter::ParamToSO(Param);
  p["NestTime"] = FNestTime;
  return p;
}

TNestTurvelWriter::TJson TNestTurvelDxfWriter::PartToSO(INestPart& Part, std::int32_t Index) {
  const std::shared_ptr<IENestPart> view = Part.GetEnginePart();
  const TLABHPolygonList* ori = view != nullptr ? view->GetOriShape() : nullptr;
  if (ori == nullptr || ori->Count() == 0 || (*ori)[0].Empty()) throw ENestError(Format("Part %d has no outline", Index));
  TLABHPolygon copy = (*ori)[0];
  // A lone full circle gets a marker boundary, so that the remote side sees its centre.
  if (copy.Count() == 1 && copy[0].Count() == 1 && copy[0][0].isArc && copy[0][0].IsFullCircle()) {
    const TPoint2D c = copy[0][0].center;
    copy.Add(TLABPolyline(TVPolyline2D::FromRect(TRect2D(c, TPoint2D(c.x + 0.2, c.y + 0.3)))));
  }
  OutputOriPolygon(copy, OutlineFile("Part", Index));
  return PartEntry(Part, Index);
}

void TNestTurvelDxfWriter::OutputPlatePolygon(INestSpace& Space, const std::string& FileName, TJson& Entry,
                                              std::int32_t Index) {
  std::unique_ptr<TVHPolygon> region = TTurvelApiTools::GetAvailableSpace(Space);
  // A plate entry always names its file: without a region the task would name a missing file.
  if (region == nullptr || region->Empty() || region->Outer().Empty())
    throw ENestError(Format("Plate %d has no usable region", Index));
  region->Rotate(FPlateRotation);
  Entry["SolidEdgeExtTransX"] = region->Outer()[0].x;
  Entry["SolidEdgeExtTransY"] = region->Outer()[0].y;
  OutputPolygon(*region, FileName);
}

TNestTurvelWriter::TJson TNestTurvelDxfWriter::PlateToSO(INestSpace& Space, std::int32_t Index) {
  TJson e = TJson::object();
  OutputPlatePolygon(Space, OutlineFile("Plate", Index), e, Index);
  e["Path"] = OutlineRelative("Plate", Index);
  AddPlateKeys(e, Space, Index);
  return e;
}

TNestTurvelWriter::TJson TNestTurvelDxfWriter::PlatesToSO(const TINestSpaceList& Spaces) {
  if (Spaces.empty()) throw ENestError("Remote task: no plates");
  TJson a = TJson::array();
  a.push_back(PlateToSO(*Spaces[0], 0));
  for (std::size_t i = 1; i < Spaces.size(); ++i) {
    if (Spaces[i].get() == Spaces[i - 1].get()) {
      TJson& last = a.back();
      last["Amount"] = last["Amount"].get<std::int64_t>() + Spaces[i]->GetAmount();
    } else {
      a.push_back(PlateToSO(*Spaces[i], static_cast<std::int32_t>(i)));
    }
  }
  return a;
}

void TNestTurvelDxfWriter::GenerateZipFile(const std::string& Password) {
  TZipWriter zip;
  zip.SetCompressionMethod(kZipDeflate);
  zip.SetPassword(Password);
  zip.AddFile(FJsonFilePath + FJsonFileName + ".json", FJsonFileName + ".json");
  zip.AddFolder(FJsonFilePath + FJsonFileName, FJsonFileName, FFileExt, true);
  zip.Save(FJsonFilePath + FJsonFileName + ".zip");
}

void TNestTurvelDxfWriter::RemoveAllFiles() {
  if (!DeleteOwnFile(FJsonFilePath + FJsonFileName + ".json")) throw ENestError("Delete File Error!");
  TTurvelApiTools::ClearAndDeleteDir(FJsonFilePath + FJsonFileName);
}

void TNestTurvelDxfWriter::WriteNestTaskToZip(const TINestPartList& Parts, const TINestSpaceList& Spaces,
                                              const TNsParam& Param, const std::string& ArchivePath,
                                              const std::string& Password) {
  FNestTime = TTurvelApiTools::EvaluateNestTime(Parts, Spaces, Param);
  FPlateRotation = TTurvelApiTools::CalcPlateRotation(Param.NestDirection);
  std::string json = ArchivePath;
  const std::size_t slash = json.find_last_of('/');
  const std::size_t dot = json.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) json.resize(dot);
  json += ".json";
  WriteNestTaskToJson(Parts, Spaces, Param, json);
  GenerateZipFile(Password);
  RemoveAllFiles();
}

}  // namespace quorvan
