#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/NestModel.h"
#include "platform/appsys/AppSys.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

std::string RaisedText(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

TVHPolygonList LShape(double dx) {
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D({{dx, 0}, {dx + 30, 0}, {dx + 30, 10}, {dx + 10, 10}, {dx + 10, 20}, {dx, 20}, {dx, 0}})));
  return list;
}

}  // namespace

TEST(ModelManager, CongruentPartsShareOneShapeId) {
  TPPModelManager manager;
  // b lies 0.0005 beside a: in place. e is a's outline moved by 55.5: the NFP caches keep regions
  // of the reference point under shape ids, so it gets its own.
  TTestPart a(100, LShape(0)), b(200, LShape(0.0005)), c(300, RectShape(0, 0, 30, 20)), e(500, LShape(55.5));
  TBasePartPtr ma, mb, mc, me;
  EXPECT_EQ(manager.UpdatePart(a, 0.5, ma), muNew);
  EXPECT_EQ(manager.UpdatePart(b, 0.5, mb), muNew);
  EXPECT_EQ(manager.UpdatePart(c, 0.5, mc), muNew);
  EXPECT_EQ(ma->GetShapeId(), mb->GetShapeId());
  EXPECT_NE(mc->GetShapeId(), ma->GetShapeId());
  EXPECT_EQ(manager.GetPartShapeRefCount(ma->GetShapeId()), 2);
  EXPECT_DOUBLE_EQ(ma->GetGapDist(), 0.5);
  // Log ids follow first sight, whatever the host ids.
  EXPECT_EQ(ma->LogId(), 0);
  EXPECT_EQ(mb->LogId(), 1);
  EXPECT_EQ(mc->LogId(), 2);
  EXPECT_EQ(manager.GetPartLogID(300), 2);
  EXPECT_EQ(manager.GetPartLogID(999), -1);
  manager.UpdatePart(e, 0.5, me);
  EXPECT_NE(me->GetShapeId(), ma->GetShapeId());

  // A mirrored copy is not congruent.
  TVHPolygonList mirrored = LShape(0);
  mirrored.MirrorX();
  TTestPart d(400, mirrored);
  TBasePartPtr md;
  manager.UpdatePart(d, 0.5, md);
  EXPECT_NE(md->GetShapeId(), ma->GetShapeId());
}

TEST(ModelManager, RefreshByStateCounter) {
  TPPModelManager manager;
  TTestPart a(100, LShape(0)), b(200, LShape(0));
  TBasePartPtr ma, mb, got;
  EXPECT_EQ(manager.UpdatePart(a, 0.0, ma), muNew);
  EXPECT_EQ(manager.UpdatePart(a, 0.0, got), muUnchanged);
  EXPECT_EQ(got, ma);
  manager.UpdatePart(b, 0.0, mb);
  const std::int64_t shared = ma->GetShapeId();

  // A renewal to an outline congruent to no registered shape takes a new id; the old one drops.
  a.SetShape(RectShape(0, 0, 7, 7));
  EXPECT_EQ(manager.UpdatePart(a, 1.0, got), muRenewed);
  EXPECT_EQ(got, ma);
  EXPECT_NE(ma->GetShapeId(), shared);
  EXPECT_EQ(manager.GetPartShapeRefCount(shared), 1);
  EXPECT_EQ(manager.GetPartShapeRefCount(ma->GetShapeId()), 1);
  EXPECT_DOUBLE_EQ(ma->GetGapDist(), 1.0);

  // A lower counter raises and answers nothing.
  --a.FStateCount;
  TBasePartPtr none;
  EXPECT_EQ(RaisedText([&] { manager.UpdatePart(a, 0.0, none); }),
            "[Error] TPPModelManager.UpdatePart: 零件版本号错误");
  EXPECT_EQ(none, nullptr);

  // A rejected renewal leaves model, id and counts as they were.
  a.FStateCount = 5;
  a.FShape->Add(TVHPolygon(RectRing(20, 20, 30, 30)));
  const std::int64_t idBefore = ma->GetShapeId();
  const TVHPolygonListPtr outlineBefore = ma->GetOriHPolygons();
  {
    TCmdLogCapture log;
    EXPECT_EQ(RaisedText([&] { manager.UpdatePart(a, 0.0, none); }),
              "[Error] TBasePart.RenewShape: 暂不支持组合图形的零件");
  }
  EXPECT_EQ(ma->GetShapeId(), idBefore);
  EXPECT_EQ(ma->GetStateCount(), 1);
  EXPECT_EQ(ma->GetOriHPolygons(), outlineBefore);
  EXPECT_EQ(manager.GetPartShapeRefCount(idBefore), 1);
  EXPECT_EQ(manager.GetPartShapeRefCount(shared), 1);
  // A new part whose model cannot be built gives its registration back and keeps its log id.
  TTestPart twin(900, *a.FShape);
  {
    TCmdLogCapture log;
    EXPECT_THROW(manager.UpdatePart(twin, 0.0, none), ENestError);
  }
  EXPECT_FALSE(manager.TryGetPart(900, none));
  EXPECT_EQ(manager.GetPartLogID(900), 2);  // the log id stays
}

TEST(ModelManager, RemovedPartsKeepTheirLogIdsAndNeverReuseShapeIds) {
  TPPModelManager manager;
  TTestPart a(100, LShape(0)), b(200, RectShape(0, 0, 3, 3)), c(300, RectShape(0, 0, 4, 4));
  TBasePartPtr ma, mb, mc;
  manager.UpdatePart(a, 0.0, ma);
  manager.UpdatePart(b, 0.0, mb);
  manager.UpdatePart(c, 0.0, mc);
  const std::int64_t oldShape = ma->GetShapeId();
  manager.RemoveParts({100, 12345});
  TBasePartPtr got;
  EXPECT_FALSE(manager.TryGetPart(100, got));
  EXPECT_TRUE(manager.TryGetPart(200, got));
  EXPECT_EQ(manager.GetAllParts().size(), 2u);
  EXPECT_EQ(ma->GetShapeId(), oldShape);  // a holder keeps a usable model

  // Back with a new outline: the old log id, a shape id never handed out before.
  a.SetShape(RectShape(0, 0, 9, 9));
  EXPECT_EQ(manager.UpdatePart(a, 0.0, got), muNew);
  EXPECT_EQ(got->LogId(), 0);
  EXPECT_NE(got->GetShapeId(), oldShape);
  EXPECT_NE(got->GetShapeId(), mb->GetShapeId());
  EXPECT_NE(got->GetShapeId(), mc->GetShapeId());
  // Back with its old outline: the old shape again, by congruence in place.
  TTestPart again(500, LShape(0));
  manager.UpdatePart(again, 0.0, got);
  EXPECT_EQ(got->GetShapeId(), oldShape);
}

TEST(ModelManager, PlatesRegistryAndEmptyPlates) {
  TPPModelManager manager;
  TTestPlate p1(1, TVHPolygon(RectRing(0, 0, 100, 50))), p2(2, TVHPolygon(RectRing(0.0005, 0, 100.0005, 50)));
  TTestPlate p3(3, TVHPolygon(RectRing(0, 0, 100, 60)));
  // Congruent but elsewhere (a sheet turned or moved): its own id, since the inner-fit regions
  // kept under a plate's id hold absolute positions.
  TTestPlate moved(4, TVHPolygon(RectRing(-100, 0, 0, 50))), moved2(5, TVHPolygon(RectRing(0.01, 0, 100.01, 50)));
  TBasePlatePtr m1, m2, m3, m4, m5, got;
  EXPECT_EQ(manager.UpdatePlate(p1, m1), muNew);
  EXPECT_EQ(manager.UpdatePlate(p1, got), muUnchanged);
  manager.UpdatePlate(p2, m2);
  manager.UpdatePlate(p3, m3);
  manager.UpdatePlate(moved, m4);
  manager.UpdatePlate(moved2, m5);
  EXPECT_EQ(m1->GetShapeId(), m2->GetShapeId());
  EXPECT_NE(m1->GetShapeId(), m3->GetShapeId());
  EXPECT_NE(m1->GetShapeId(), m4->GetShapeId());
  EXPECT_NE(m1->GetShapeId(), m5->GetShapeId());
  EXPECT_EQ(manager.GetPlateShapeRefCount(m1->GetShapeId()), 2);
  EXPECT_EQ(m3->LogId(), 2);
  EXPECT_EQ(manager.GetPlateLogID(2), 1);

  // Renewal: new shape id with the model, old count down; a rejected one changes nothing.
  p1.FShape = TVHPolygon(RectRing(0, 0, 200, 50));
  p1.FStateCount = 1;
  EXPECT_EQ(manager.UpdatePlate(p1, got), muRenewed);
  EXPECT_NE(m1->GetShapeId(), m2->GetShapeId());
  EXPECT_EQ(manager.GetPlateShapeRefCount(m2->GetShapeId()), 1);
  p1.FShape = TVHPolygon(TVPolyline2D({{0, 0}, {0, 0}}));
  p1.FStateCount = 2;
  const std::int64_t before = m1->GetShapeId();
  EXPECT_EQ(RaisedText([&] { manager.UpdatePlate(p1, got); }), "[Error] TBasePlate.RenewShape: 板材图形数据不合法1");
  EXPECT_EQ(m1->GetShapeId(), before);
  EXPECT_EQ(m1->GetStateCount(), 1);
  EXPECT_EQ(manager.GetPlateShapeRefCount(before), 1);
  p1.FStateCount = 0;
  EXPECT_EQ(RaisedText([&] { manager.UpdatePlate(p1, got); }), "[Error] TPPModelManager.UpdatePlate: 板材版本号错误");

  // Only plates that hold placed parts stay.
  TTestPart host(7, RectShape(0, 0, 5, 5));
  auto part = std::make_shared<TBasePart>(host, 0, 0, 0.0);
  m2->AddNestedPart(std::make_shared<TBaseNestedPart>(1, 1, part->GetAnglePart(0), TPointL2D(2000000, 2000000)), true);
  m2->GetRemainShape(0, true, TRect2D::Invalid());
  manager.ClearAllCacheE();
  EXPECT_EQ(m2->GetRemainPathOffset(), DEFAULT_CACHE_E_PART_OFFSET_VAL);
  manager.RemoveEmptyPlates();
  EXPECT_FALSE(manager.TryGetPlate(1, got));
  EXPECT_TRUE(manager.TryGetPlate(2, got));
  EXPECT_FALSE(manager.TryGetPlate(3, got));
}

TEST(ModelShapeManager, UnregisteringAnUnusedIdIsAnAssertion) {
  TModelShapeManager registry;
  const std::int64_t id = registry.RegisterShape(RectShape(0, 0, 1, 1), 1);
  // A shape 0.01 square units larger or shifted by 0.002 gets its own id; one within 0.001 in
  // place shares it.
  EXPECT_NE(registry.RegisterShape(RectShape(0, 0, 1, 1.01), 2), id);
  EXPECT_NE(registry.RegisterShape(RectShape(0.002, 0, 1.002, 1), 4), id);
  EXPECT_EQ(registry.RegisterShape(RectShape(0.0009, 0, 1.0009, 1), 3), id);
  EXPECT_EQ(registry.GetShapeRefCount(id), 2);
  registry.UnRegisterShape(id);
  registry.UnRegisterShape(id);
  EXPECT_EQ(registry.GetShapeRefCount(id), 0);
  try {
    registry.UnRegisterShape(id);
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "[Error] TPartShapeManager.UnRegisterPartShape: 零件图形重复注销");
    EXPECT_NE(e.File.find("NestModel"), std::string::npos);
  }
  EXPECT_EQ(registry.ShapeCount(), 3u);
}

TEST(ModelManager, ConcurrentRefreshesAndReads) {
  TPPModelManager manager;
  std::vector<std::unique_ptr<TTestPart>> hosts;
  for (int i = 0; i < 8; ++i) hosts.push_back(std::make_unique<TTestPart>(i, RectShape(0, 0, 5 + i % 3, 5)));
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      for (const TBasePartPtr& p : manager.GetAllParts()) p->GetAnglePart(900000)->OriHPolygons();
      TBasePartPtr got;
      manager.TryGetPart(3, got);
      manager.GetPartLogID(5);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([&, t] {
      for (int k = 0; k < 20; ++k) {
        for (int i = t; i < 8; i += 2) {
          TBasePartPtr got;
          if (k % 5 == 4) hosts[i]->SetShape(RectShape(0, 0, 5 + (i + k) % 4, 5));
          manager.UpdatePart(*hosts[i], 0.0, got);
        }
      }
    });
  }
  for (auto& w : writers) w.join();
  stop = true;
  reader.join();
  // Every registration is accounted for: one use per model.
  std::int64_t total = 0;
  for (std::int64_t id = 0; id < 20; ++id) total += manager.GetPartShapeRefCount(id);
  EXPECT_EQ(total, 8);
}
