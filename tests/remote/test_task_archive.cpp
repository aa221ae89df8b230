// The zip layer and the remote task archive.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/dxf/DxfReader.h"
#include "platform/zip/Zip.h"
#include "remote/RemoteTestUtil.h"
#include "remote/TaskWriter.h"
#include "remote/TurvelApiTools.h"

namespace quorvan {
namespace {

using test::RectPart;
using test::RectSpace;
using test::TTempDir;
namespace fs = std::filesystem;
using TJson = nlohmann::ordered_json;

TEST(Zip, ArchiveNeedsThePassword) {
  TTempDir dir;
  test::WriteText(dir.Path() / "a.json", "{\"k\": 1}");
  fs::create_directories(dir.Path() / "a" / "sub");
  test::WriteText(dir.Path() / "a" / "P1.dxf", std::string(5000, 'x'));
  test::WriteText(dir.Path() / "a" / "sub" / "P0.dxf", "zero");
  test::WriteText(dir.Path() / "a" / "skip.txt", "not taken");
  // The link has the wanted extension, so its absence from the names below shows that the folder
  // scan leaves links out.
  fs::create_symlink(dir.Path() / "a.json", dir.Path() / "a" / "link.dxf");
  TZipWriter w;
  // An unknown method is refused when it is set, not later in Save. Method 1 on the next line
  // shows up as deflate in the entries.
  EXPECT_THROW(w.SetCompressionMethod(7), ENestError);
  w.SetCompressionMethod(1);
  w.SetPassword("secret");
  w.AddFile((dir.Path() / "a.json").string(), "a.json");
  // Takes the .dxf files of the folder and, with the last argument true, of its subfolders. The
  // second argument becomes the prefix of their names in the archive.
  w.AddFolder((dir.Path() / "a").string(), "a", ".dxf", true);
  const std::string zipPath = (dir.Path() / "a.zip").string();
  w.Save(zipPath);
  EXPECT_THROW(w.Save(zipPath), ENestError);  // never over an existing entry

  TZipReader r(zipPath, "secret");
  // The comparison also fixes the order: entries added first come first, and sub follows the files
  // of its parent folder. skip.txt is missing because of its extension.
  EXPECT_EQ(r.Names(), (std::vector<std::string>{"a.json", "a/P1.dxf", "a/sub/P0.dxf"}));
  for (const std::string& n : r.Names()) {
    const TZipEntryInfo info = r.Info(n);
    EXPECT_EQ(info.CompressionMethod, ZIP_CM_DEFLATE) << n;
    EXPECT_EQ(info.EncryptionMethod, ZIP_EM_TRAD_PKWARE) << n;
  }
  EXPECT_EQ(r.Read("a/sub/P0.dxf", 100), "zero");
  EXPECT_EQ(r.Read("a/P1.dxf", 1 << 20), std::string(5000, 'x'));
  // The limit applies to the unpacked size. These 5000 equal bytes deflate to well under 100, so a
  // check of the packed size would let them through.
  EXPECT_THROW(r.Read("a/P1.dxf", 100), ENestError);  // beyond the limit
  EXPECT_THROW(TZipReader(zipPath, "").Read("a.json", 100), ENestError);
  EXPECT_THROW(TZipReader(zipPath, "wrong-password").Read("a.json", 100), ENestError);
}

// Setup takes the path of Dir, so Dir has to be declared first; it is then also destroyed last.
struct TTaskFixture : ::testing::Test {
  TTempDir Dir;
  test::TRemoteSetup Setup{Dir.Str(), nullptr};
  TNestEngine Engine{false, "test"};
};

TEST_F(TTaskFixture, MergedPlatesBudgetAndEntries) {
  auto a = RectSpace(1000, 500, test::OneGap(5));
  auto b = RectSpace(800, 400, test::SideGaps(1, 2, 3, 4));
  // Only equal neighbours merge. Spaces 0 and 1 become one entry with PlateId 0 and amount 2, b
  // keeps index 2, and the last a stays an entry of its own with index 3 because b stands between.
  TINestSpaceList spaces{a, a, b, a};
  TINestPartList parts;
  for (int i = 0; i < 20; ++i) parts.push_back(RectPart(Engine, 10 + i, 5, 2));
  TNsPartParam locked;
  locked.NotFreeRotate = true;
  parts.push_back(RectPart(Engine, 7, 7, 1, locked));
  TNsParam param;
  param.NestTime = 3;
  param.NestDirection = 1;
  TNestTurvelDxfWriter w;
  // The stem of the archive's name is used for the JSON entry and for the folder of the DXF
  // entries.
  const std::string zip = (Dir.Path() / "n20240131143005.zip").string();
  w.WriteNestTaskToZip(parts, spaces, param, zip, "pw");
  // Only the archive remains.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(Dir.Path())) left.push_back(e.path().filename().string());
  // The JSON and DXF files written on the way must be gone, or they would be listed here too.
  EXPECT_EQ(left, std::vector<std::string>{"n20240131143005.zip"});

  TZipReader r(zip, "pw");
  const std::vector<std::string> names = r.Names();
  EXPECT_EQ(names.front(), "n20240131143005.json");
  EXPECT_EQ(names.size(), 1u + 21u + 3u);  // the JSON, 21 parts, plates 0 (for 0 and 1), 2 and 3
  // Space 1 was merged into plate 0, so no file is written under its index.
  EXPECT_EQ(std::count(names.begin(), names.end(), "n20240131143005/Plate1.dxf"), 0);
  const std::string text = r.Read("n20240131143005.json", 1 << 20);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("\xe5"), std::string::npos);  // non-ASCII text is escaped
  const TJson task = TJson::parse(text);
  std::vector<std::string> keys;
  // The order of the keys can be compared only because TJson is ordered_json here; the plain json
  // type would sort them by name.
  for (const auto& [k, v] : task.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Param", "Parts", "Plates"}));
  // A NestTime of 3 counts as 180 before 30 is taken off, so 150 is written.
  EXPECT_EQ(task["Param"]["NestTime"], 180 - 30);
  // The locked part was added after the loop of 20, so it has index 20.
  const TJson& part = task["Parts"][20];
  std::vector<std::string> partKeys;
  for (const auto& [k, v] : part.items()) partKeys.push_back(k);
  EXPECT_EQ(partKeys, (std::vector<std::string>{"PartId", "Path", "Amount", "RotateLock", "Name"}));
  // Paths inside the JSON use a backslash, while the archive's own entry names use a forward
  // slash, as in the reads of Plate0.dxf and Part0.dxf.
  EXPECT_EQ(part["Path"], "n20240131143005\\Part20.dxf");
  EXPECT_EQ(part["RotateLock"], true);
  EXPECT_EQ(part["Name"], "Part20");

  const TJson& plates = task["Plates"];
  ASSERT_EQ(plates.size(), 3u);
  EXPECT_EQ(plates[0]["PlateId"], 0);
  EXPECT_EQ(plates[0]["Amount"], 2);
  EXPECT_EQ(plates[1]["PlateId"], 2);
  EXPECT_EQ(plates[2]["PlateId"], 3);
  std::vector<std::string> plateKeys;
  for (const auto& [k, v] : plates[0].items()) plateKeys.push_back(k);
  EXPECT_EQ(plateKeys, (std::vector<std::string>{"SolidEdgeExtTransX", "SolidEdgeExtTransY", "Path", "PlateId", "Name",
                                                 "Amount", "Width", "Height", "PlateGap", "LeftGap", "RightGap",
                                                 "TopGap", "BottomGap"}));
  EXPECT_EQ(plates[0]["Width"], 1000.0);  // the unturned outline
  EXPECT_EQ(plates[0]["Height"], 500.0);
  EXPECT_EQ(plates[1]["LeftGap"], 1.0);
  EXPECT_EQ(plates[1]["RightGap"], 2.0);
  // SideGaps takes left, right, bottom and top in that order, so the fourth value is the top gap
  // and the third the bottom one.
  EXPECT_EQ(plates[1]["TopGap"], 4.0);
  EXPECT_EQ(plates[1]["BottomGap"], 3.0);
  // Direction 1: the region (5, 5)-(995, 495) turned by a quarter.
  std::istringstream in(r.Read("n20240131143005/Plate0.dxf", 1 << 20));
  // The quarter turn maps (x, y) to (-y, x). The y range 5 to 495 becomes x -495 to -5, and the x
  // range 5 to 995 becomes the y range. Only the drawing is turned; Width and Height above are
  // not.
  const TRect2D box = ReadDxfOutline(in, "Plate0.dxf").Outer().BoundBox();
  EXPECT_NEAR(box.xmin, -495, 1e-6);
  EXPECT_NEAR(box.xmax, -5, 1e-6);
  EXPECT_NEAR(box.ymin, 5, 1e-6);
  EXPECT_NEAR(box.ymax, 995, 1e-6);
  const double tx = plates[0]["SolidEdgeExtTransX"].get<double>(), ty = plates[0]["SolidEdgeExtTransY"].get<double>();
  // Together the two checks require the point to be a corner of the turned box, and leave open
  // which one.
  EXPECT_TRUE(std::fabs(tx - box.xmin) < 1e-6 || std::fabs(tx - box.xmax) < 1e-6) << tx;
  EXPECT_TRUE(std::fabs(ty - box.ymin) < 1e-6 || std::fabs(ty - box.ymax) < 1e-6) << ty;
}

TEST_F(TTaskFixture, LoneCircleMarkerAndBaseWriter) {
  TLABHPolygonList circle;
  circle.Add(TLABHPolygon(TLABPolyline::Circle(TPoint2D(3, 4), 10)));
  TVHPolygonList circleLines;
  circleLines.Add(TVHPolygon(test::CircleRing(3, 4, 10, 64)));
  TLABHPolygonList arcs;  // two half circles: written as they are
  TLABPolyline two;
  two.Add(TLABSegment::Arc(TPoint2D(0, 0), 5, 0, std::numbers::pi));
  // The last argument is the sweep, not the end angle: this arc starts at pi and runs on by pi to
  // close the circle.
  two.Add(TLABSegment::Arc(TPoint2D(0, 0), 5, std::numbers::pi, std::numbers::pi));
  arcs.Add(TLABHPolygon(two));
  TINestPartList parts{std::make_shared<test::TRemotePart>(Engine, circleLines, circle, 1),
                       std::make_shared<test::TRemotePart>(Engine, circleLines, arcs, 1)};
  TINestSpaceList spaces{RectSpace(100, 100, test::OneGap(2))};
  TNestTurvelDxfWriter w;
  const std::string zip = (Dir.Path() / "n1.zip").string();
  w.WriteNestTaskToZip(parts, spaces, TNsParam(), zip, "pw");
  TZipReader r(zip, "pw");
  std::istringstream in0(r.Read("n1/Part0.dxf", 1 << 20));
  const TLABHPolygon p0 = ReadDxfOutline(in0, "Part0.dxf");
  // The count is asserted first because the lines below index the second polygon.
  ASSERT_EQ(p0.Count(), 2u);
  // A part that is one full circle gets a small extra outline starting at the circle's centre (3,
  // 4), 0.2 wide and 0.3 high.
  const TRect2D marker = p0[1].BoundBox();
  EXPECT_NEAR(marker.xmin, 3, 1e-9);
  EXPECT_NEAR(marker.ymin, 4, 1e-9);
  EXPECT_NEAR(marker.xmax, 3.2, 1e-9);
  EXPECT_NEAR(marker.ymax, 4.3, 1e-9);
  std::istringstream in1(r.Read("n1/Part1.dxf", 1 << 20));
  // The same kind of circle made of two arcs has no marker, so the rule looks at the segments and
  // not at the shape they form.
  EXPECT_EQ(ReadDxfOutline(in1, "Part1.dxf").Count(), 1u);

  // The base writer: a rectangular space has no "Path" and no file.
  TNestTurvelWriter base;
  fs::create_directory(Dir.Path() / "base");
  const fs::path json = Dir.Path() / "base" / "t.json";
  base.WriteNestTaskToJson(parts, spaces, TNsParam(), json.string());
  const TJson task = TJson::parse(test::ReadText(json));
  EXPECT_FALSE(task["Plates"][0].contains("Path"));
  // The two SolidEdgeExtTrans keys that lead a plate entry of the DXF writer are missing here.
  EXPECT_EQ(task["Plates"][0].begin().key(), "PlateId");
  // The writer still creates the folder named after the JSON file; is_empty would throw if it did
  // not exist. No part file is written either.
  EXPECT_TRUE(fs::is_empty(Dir.Path() / "base" / "t"));
}

// The job-model overloads: the base writer's entries for shapes and plates.
TEST_F(TTaskFixture, JobModelEntries) {
  test::TJobFixture f;
  test::TTestShape shape(&f.Doc, test::RectList(0, 0, 10, 5));
  shape.FTestAmount = 3;
  shape.SetIsLock(true);
  TNestPartShapes shapes;
  // The lists get addresses of local objects, so they must not delete them. Shape and plates are
  // declared before their lists and therefore outlive them.
  shapes.Add(&shape);
  TNestPlate rect(&f.Doc, TRect2D(0, 0, 300, 200), 4);
  TVPolyline2D l;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 50.0}, {50.0, 50.0}, {50.0, 100.0}, {0.0, 100.0}, {0.0, 0.0}})
    l.Add(TPoint2D(x, y));
  TNestPlate shaped(&f.Doc, TVHPolygon(l), 2);
  TNestPlates plates;
  plates.Add(&rect);
  plates.Add(&shaped);
  TNestTurvelWriter base;
  const fs::path json = Dir.Path() / "m.json";
  base.WriteNestTaskToJson(shapes, plates, TNsParam(), json.string());
  const TJson task = TJson::parse(test::ReadText(json));
  EXPECT_EQ(task["Parts"][0]["Amount"], 3);
  EXPECT_EQ(task["Parts"][0]["RotateLock"], true);
  EXPECT_EQ(task["Parts"][0]["Path"], "m\\Part0.json");
  EXPECT_FALSE(task["Plates"][0].contains("Path"));
  EXPECT_EQ(task["Plates"][0]["Width"], 300.0);
  EXPECT_EQ(task["Plates"][0]["PlateGap"], 4.0);
  // Unlike the rectangle, the L-shaped plate gets a path. Its index counts all plates, so the file
  // is Plate1 although it is the first with a path.
  EXPECT_EQ(task["Plates"][1]["Path"], "m\\Plate1.json");
  // The size of a shaped plate is that of its bounding box, 100 × 100 here.
  EXPECT_EQ(task["Plates"][1]["Height"], 100.0);
}

TEST_F(TTaskFixture, FailuresNameTheirCause) {
  TINestPartList parts{RectPart(Engine, 10, 10, 1)};
  TNestTurvelDxfWriter w;
  // No DXF writer service.
  AppSys().UnregisterService(IID_IDxfWriter);
  try {
    w.WriteNestTaskToZip(parts, {RectSpace(100, 100, test::OneGap(1))}, TNsParam(), (Dir.Path() / "n1.zip").string(), "pw");
    FAIL();
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "DxfWriter not exist!");
  }
  EXPECT_FALSE(fs::exists(Dir.Path() / "n1.zip"));
  // The service has to be back before the next two attempts, or they would fail for its absence
  // instead of their own cause.
  RegisterDxfWriterService();
  // A plate whose gaps eat it.
  try {
    // A gap of 6 on both sides needs 12 of the 10 available, so nothing remains. The message
    // counts plates from zero: the good plate is 0 and this one 1.
    w.WriteNestTaskToZip(parts, {RectSpace(100, 100, test::OneGap(1)), RectSpace(10, 10, test::OneGap(6))},
                         TNsParam(), (Dir.Path() / "n2.zip").string(), "pw");
    FAIL();
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Plate 1 has no usable region");
  }
  // A part without an engine view.
  auto plain = std::make_shared<test::THostPart>(Engine, test::RectList(0, 0, 5, 5), 1);
  // THostPart stands in for the TRemotePart that the other tests use, and the writer refuses it.
  EXPECT_THROW(w.WriteNestTaskToZip({plain}, {RectSpace(100, 100, test::OneGap(1))}, TNsParam(),
                                    (Dir.Path() / "n3.zip").string(), "pw"),
               ENestError);
}

}  // namespace
}  // namespace quorvan
