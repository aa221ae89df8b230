// The remote task: a task JSON with the parameters, parts and plates of a job, one DXF file per
// part outline and plate region, packed into one password-protected zip archive.
//
// Contract of the unit:
// - TNestTurvelWriter writes the task JSON ("Param", "Parts", "Plates", in this order; compact,
//   non-ASCII escaped) and calls its hooks for the outline files; its own OutputPolygon writes
//   nothing. Part entries: "PartId", "Path" (the task name, a backslash, "Part<i>" and the file
//   extension), "Amount", "RotateLock", "Name". Its plate entries carry "Path" only for a space
//   that is not one axis-parallel rectangle, then "PlateId", "Name", "Amount", "Width", "Height"
//   (the unturned output outline's box), "PlateGap", "LeftGap", "RightGap", "TopGap", "BottomGap".
// - TNestTurvelDxfWriter writes the outlines through the host's IDxfWriter service, looked up for
//   every file (none: ENestError "DxfWriter not exist!"). A part is written from its engine view's
//   first line-arc outline (a part without one raises "Part %d has no outline"); an outline that is
//   one full circle gets a second boundary, the 0.2 × 0.3 rectangle from its centre. A plate is
//   written as its usable region (TTurvelApiTools::GetAvailableSpace) turned by
//   CalcPlateRotation(NestDirection); its entry starts with "SolidEdgeExtTransX"/"Y" (the first
//   point of the turned region) and always has "Path"; a plate without a usable region raises
//   "Plate %d has no usable region". Runs of the same space object become one entry whose
//   "Amount" is the sum. "Param"'s "NestTime" is the remote budget in seconds.
// - WriteNestTaskToZip(parts, spaces, param, archive, password) writes <name>.json and the folder
//   <name> beside the archive path (all new entries, never through a link), packs "<name>.json"
//   and "<name>/<file>" (Deflate, traditional PKWARE encryption with the password) into the
//   archive and removes the loose files; afterwards only the archive remains. Errors of the file
//   system, the JSON model, the zip writer or the DXF service pass to the caller; what was written
//   stays for the caller's own folder clean-up.
// - The job-model overloads (TNestPartShapes, TNestPlates) write the base writer's entries for the
//   package's own shapes and plates; the package itself does not call them.
// - A writer serves one task at a time on one thread.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "jobmodel/HostIntf.h"
#include "jobmodel/NestIntf.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TNestPartShape;
class TNestPartShapes;
class TNestPlate;
class TNestPlates;

// The default of the archive password setting "ZLQPassword".
inline constexpr const char* DefaultRemotePassword = "PlateMixBarrow";
// The archive password: the setting "ZLQPassword", its default when the setting is empty.
std::string RemoteArchivePassword();

class TNestTurvelWriter {
 public:
  using TJson = nlohmann::ordered_json;

  TNestTurvelWriter() = default;
  virtual ~TNestTurvelWriter() = default;
  TNestTurvelWriter(const TNestTurvelWriter&) = delete;
  TNestTurvelWriter& operator=(const TNestTurvelWriter&) = delete;

  virtual void OutputPolygon(const TVHPolygon& Polygon, const std::string& FileName);
  virtual void OutputPlatePolygon(INestSpace& Space, const std::string& FileName);
  virtual TJson ParamToSO(const TNsParam& Param);
  virtual TJson PartToSO(INestPart& Part, std::int32_t Index);
  virtual TJson PlateToSO(INestSpace& Space, std::int32_t Index);
  virtual TJson PlatesToSO(const TINestSpaceList& Spaces);
  TJson PartsToSO(const TINestPartList& Parts);

  // The same entries for the job model: a shape's first polygon, its total and lock flag; a plate's
  // first polygon (only when it is no rectangle), its ratio as the amount, its original box and
  // its gaps.
  virtual void OutputPlatePolygon(TNestPlate& Plate, const std::string& FileName);
  TJson PartToSO(TNestPartShape& Shape, std::int32_t Index);
  TJson PartsToSO(const TNestPartShapes& Shapes);
  TJson PlateToSO(TNestPlate& Plate, std::int32_t Index);
  TJson PlatesToSO(const TNestPlates& Plates);

  void WriteNestTaskToJson(const TINestPartList& Parts, const TINestSpaceList& Spaces, const TNsParam& Param,
                           const std::string& JsonPath);
  void WriteNestTaskToJson(const TNestPartShapes& Shapes, const TNestPlates& Plates, const TNsParam& Param,
                           const std::string& JsonPath);

  const std::string& JsonFilePath() const { return FJsonFilePath; }
  const std::string& JsonFileName() const { return FJsonFileName; }

 protected:
  // The full path of an outline file ("Part", "Plate") and its name relative to the archive root.
  std::string OutlineFile(const char* Kind, std::int32_t Index) const;
  std::string OutlineRelative(const char* Kind, std::int32_t Index) const;
  TJson PartEntry(INestPart& Part, std::int32_t Index) const;
  // The keys from "PlateId" on.
  void AddPlateKeys(TJson& Entry, INestSpace& Space, std::int32_t Index) const;
  // Folder, name and the outline sub-folder of a task JSON path.
  void PrepareTask(const std::string& JsonPath, const TNsParam& Param);
  void SaveTask(const std::string& JsonPath, TJson Param, TJson Parts, TJson Plates);

  std::string FFileExt = ".json";
  std::string FJsonFilePath;  // folder of the task JSON, with its trailing "/"
  std::string FJsonFileName;  // the task name: the JSON file without extension, the outline folder
  TNsParam FParam;
};

class TNestTurvelDxfWriter : public TNestTurvelWriter {
 public:
  TNestTurvelDxfWriter();

  void OutputPolygon(const TVHPolygon& Polygon, const std::string& FileName) override;
  TJson ParamToSO(const TNsParam& Param) override;
  TJson PartToSO(INestPart& Part, std::int32_t Index) override;
  TJson PlateToSO(INestSpace& Space, std::int32_t Index) override;
  TJson PlatesToSO(const TINestSpaceList& Spaces) override;

  void OutputOriPolygon(const TLABHPolygon& Polygon, const std::string& FileName);
  void OutputPlatePolygon(INestSpace& Space, const std::string& FileName, TJson& Entry, std::int32_t Index);
  void GenerateZipFile(const std::string& Password);
  void RemoveAllFiles();
  void WriteNestTaskToZip(const TINestPartList& Parts, const TINestSpaceList& Spaces, const TNsParam& Param,
                          const std::string& ArchivePath, const std::string& Password);

  using TNestTurvelWriter::OutputPlatePolygon;
  using TNestTurvelWriter::PartToSO;
  using TNestTurvelWriter::PlateToSO;
  using TNestTurvelWriter::PlatesToSO;

  std::int32_t FNestTime;
  double FPlateRotation = 0.0;
};

}  // namespace quorvan
