// User-defined groups: the members in the job's orientation for every orientation code, the mirror
// parts they need, the separated test, the copy limits of the group list, and the group-id
// hand-out (also from several threads at once); the preset list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/results/NestedPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

void ExpectError(const std::function<void()>& fn, const std::string& text) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TNsParam WithDirection(std::uint8_t code, double gap = 0.0) {
  TNsParam p;
  p.NestDirection = code;
  p.AnotherDirection = 0;
  p.PartGapDist = gap;
  return p;
}

TVHPolygonList Unit(double x, double y, double w = 1.0, double h = 1.0) { return RectList(x, y, x + w, y + h); }

// The two outlines hold the same points (each within 1e-6 of one of the other), in any order.
void ExpectSamePoints(const TVPolyline2D& expected, const TVPolyline2D& actual, const std::string& what) {
  auto covered = [](const TVPolyline2D& a, const TVPolyline2D& b) {
    for (const TPoint2D& p : a.Points()) {
      const bool hit = std::any_of(b.Points().begin(), b.Points().end(),
                                   [&](const TPoint2D& q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-6; });
      if (!hit) return false;
    }
    return true;
  };
  EXPECT_TRUE(covered(expected, actual) && covered(actual, expected)) << what;

}

// Plain shapes placed as a group with orientation code 0.
std::unique_ptr<TUdfGroup> PlainGroup(const std::vector<TNestPartShape*>& shapes, const std::vector<TPoint2D>& at,
                                      std::int32_t originId = 0) {
  TNestPartShapes list;
  for (TNestPartShape* s : shapes) list.Add(s);
  TUdfNestedGroup nested;
  for (std::size_t i = 0; i < at.size(); ++i)
    nested.push_back(TNestedPartParam(static_cast<std::int32_t>(i % shapes.size()), at[i], 0.0));
  return std::make_unique<TUdfGroup>(nested, list, 0, originId, false);
}

}  // namespace

TEST(PresetList, RecordsAndCounts) {
  const TNestedPartParam a(3, 1.0, 2.0, 0.5), b(4, TPoint2D(1, 2), 0.5), c(5, 7, TPoint2D(1, 2), 0.5);
  EXPECT_EQ(a.PlateIdx, 0);
  EXPECT_EQ(b.PlateIdx, 0);
  EXPECT_EQ(c.PlateIdx, 7);
  EXPECT_FALSE(a.Mirror || b.Mirror || c.Mirror);
  EXPECT_EQ(a.Trans, b.Trans);
  EXPECT_TRUE(TNestedPartParam(-3, 0, 0, 0).IsMirrored());

  TNestedPartParamList list;
  EXPECT_EQ(list.FContinueInfo, -1);
  EXPECT_EQ(list.FTotalAmount, 0);
  list.NestAmount(-1);
  EXPECT_EQ(list.FNestedPartsAmount, 0);
  list.NestAmount(3);
  list.NestAmount(0);
  EXPECT_EQ(list.FNestedPartsAmount, 3);

  // Common-edge groups that share a preset merge into one.
  list.AddCommonGroup({a, b});
  list.AddCommonGroup({c});
  list.AddCommonGroup({b, c});
  EXPECT_EQ(list.FNestedCoedgeInfo.GroupCount(), 1);
  EXPECT_EQ(list.FNestedCoedgeInfo.ElementCount(), 3);
}

// Code 0 and the other turns without mirror keep the host translation and take the extra turn
// off the angle, normalised to [0, 2π).
TEST(UdfGroup, PlainPlacementsKeepTranslation) {
  struct TCase {
    std::uint8_t code;
    double angle;
    double expected;
  } cases[] = {{0, 0.5, 0.5}, {0, -Pi / 2, 1.5 * Pi}, {0, 2.5 * Pi, 0.5 * Pi}, {6, 0.0, 1.5 * Pi}, {2, Pi, 1.5 * Pi}};
  for (const TCase& c : cases) {
    TJobFixture f(WithDirection(c.code));
    TTestShape shape(&f.Doc, Unit(0, 0, 2, 1));
    TNestPartShapes list;
    list.Add(&shape);
    TUdfNestedGroup nested(true);
    nested.push_back(TNestedPartParam(5, 3.0, -4.0, c.angle));
    TUdfGroup g(nested, list, 5, 7, false);
    ASSERT_EQ(g.NestedParts().Count(), 1);
    const TNestedPart* m = g.NestedParts()[0];
    EXPECT_EQ(m->Part(), &shape);
    EXPECT_NEAR(m->Trans().x, 3.0, 1e-9);
    EXPECT_NEAR(m->Trans().y, -4.0, 1e-9);
    EXPECT_NEAR(m->Radian(), c.expected, 1e-6) << int(c.code) << " " << c.angle;
    EXPECT_EQ(g.FOriginId, 7);
    EXPECT_EQ(g.FMaxAmount, -1);
    EXPECT_TRUE(g.IsCommoned());
  }
}

TEST(UdfGroup, RefusesBadInput) {
  TJobFixture f(WithDirection(0));
  TTestShape shape(&f.Doc, Unit(0, 0));
  TNestPartShapes list;
  list.Add(&shape);
  TUdfNestedGroup mirrored, mirrorFlag, outside, empty;
  mirrored.push_back(TNestedPartParam(-1, 0, 0, 0));
  mirrorFlag.push_back(TNestedPartParam(0, 0, 0, 0));
  mirrorFlag.back().Mirror = true;
  outside.push_back(TNestedPartParam(2, 0, 0, 0));
  ExpectError([&] { TUdfGroup g(mirrored, list, 1, 0, false); }, "Error For Mirror Part!");
  ExpectError([&] { TUdfGroup g(mirrorFlag, list, 0, 0, false); }, "Error For Mirror Part!");
  ExpectError([&] { TUdfGroup g(outside, list, 0, 0, false); }, "Error in [TUdfGroup.Create]: part index out of range");
  ExpectError([&] { TUdfGroup g(empty, list, 0, 0, false); }, "Error Input!");
  ExpectError([&] { TUdfGroup g(mirrored, TNestPartShapes(), 1, 0, false); },
              "Error in [TUdfGroup.Create]: part index out of range");

  // Under a mirroring code even a plain placement needs an input part.
  {
    TJobFixture m(WithDirection(7));
    TTestShape other(&m.Doc, Unit(0, 0));
    TNestPartShapes others;
    others.Add(&other);
    ExpectError([&] { TUdfGroup g(outside, others, 2, 0, false); },
                "Error For Mirror Part!");
  }

  // An input part whose host part has no mirrored twin.
  auto host = std::make_shared<THostPart>(f.Engine, Unit(0, 0), 5);
  host->FSourceOverride = NoRefShared<INestPart>(host.get());
  TNestPart part(&f.Doc, host, false, 0.0, false, false);
  TNestPartShapes parts;
  parts.Add(&part);
  ExpectError([&] { TUdfGroup g(mirrored, parts, 1, 0, false); }, "Error in [TUdfGroup.Create]: no mirror part");
}

// For every orientation code, a plain placement of a part and a mirrored placement of its twin
// (the host's twin lies shifted against the mirrored outline) stand in the job exactly where the
// host placed them, the whole arrangement mirrored (y → −y) when the code mirrors; a plain
// placement ends as the part, a mirrored one as its mirror part.
TEST(UdfGroup, MembersFollowTheHostArrangement) {
  // An L shape, with no symmetry; the angles lie on the engine's angle grid.
  TVPolyline2D l{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}};
  TVHPolygonList shape;
  shape.Add(TVHPolygon(l));
  TVHPolygonList twinShape = shape;
  twinShape.MirrorX();
  twinShape.Move(TPoint2D(0.5, 3.0));

  const TNestedPartParam plain(1, TPoint2D(10, 20), Pi / 6), mirrored(-1, TPoint2D(-5, 7), 115.0 * Pi / 180.0);
  for (std::uint8_t code = 0; code < 8; ++code) {
    TJobFixture f(WithDirection(code));
    const bool m = TNsParam::GetAdditionalMirror(code);
    const double r = TNsParam::GetAdditionalRadian(code);
    auto host = std::make_shared<THostPart>(f.Engine, shape, 5);
    auto twin = std::make_shared<THostPart>(f.Engine, twinShape, 5);
    host->FSourceOverride = NoRefShared<INestPart>(host.get());
    twin->FSourceOverride = NoRefShared<INestPart>(twin.get());
    host->FMirror = twin;
    TNestPart part(&f.Doc, host, m, r, false, false);
    TNestPartShapes list;
    list.Add(&part);
    TUdfNestedGroup nested;
    nested.push_back(plain);
    nested.push_back(mirrored);
    TUdfGroup g(nested, list, 1, 0, false);

    ASSERT_NE(part.Mirror(), nullptr) << int(code);
    EXPECT_TRUE(part.Mirror()->IsMirror());
    ASSERT_EQ(g.NestedParts().Count(), 2);
    EXPECT_EQ(g.NestedParts()[0]->Part(), &part) << int(code);
    EXPECT_EQ(g.NestedParts()[1]->Part(), part.Mirror()) << int(code);

    const TNestedPartParam* params[] = {&plain, &mirrored};
    const TVHPolygonList* outlines[] = {&shape, &twinShape};
    for (int i = 0; i < 2; ++i) {
      TVPolyline2D expected = (*outlines[i])[0].Outer().Clone();
      expected.Rotate(params[i]->Angle);
      expected.Move(params[i]->Trans);
      if (m) expected.MirrorX();
      ExpectSamePoints(expected, g.NestedParts()[i]->Outline(), "code " + std::to_string(code) + " member " + std::to_string(i));
    }
  }
}

TEST(UdfGroup, UdfTypeOfGrownBoxes) {
  struct TCase {
    double gap;
    std::vector<TPoint2D> at;  // unit squares
    std::int32_t expected;
  } cases[] = {
      {0.0, {{0, 0}, {2.9, 0}}, 0},              // grown by 1: touching within 1e-6
      {0.0, {{0, 0}, {3.1, 0}}, 1},              // apart
      {3.0, {{0, 0}, {5.0, 0}}, 0},              // grown by 2.01: overlapping
      {0.0, {{0, 0}, {2.5, 0}, {5.0, 0}}, 1},    // a chain whose ends are apart
      {0.0, {{0, 0}, {0, 2.5}, {2.5, 0}}, 0},    // every pair meets
  };
  for (const TCase& c : cases) {
    TJobFixture f(WithDirection(0, c.gap));
    TTestShape shape(&f.Doc, Unit(0, 0));
    auto g = PlainGroup({&shape}, c.at);
    EXPECT_EQ(g->GetUdfType(), c.expected) << c.gap << " " << c.at.size();
    EXPECT_EQ(g->IsSeparated(), c.expected == 1);
  }
  // 101 copies on one spot are separated whatever their boxes.
  TJobFixture f(WithDirection(0));
  TTestShape shape(&f.Doc, Unit(0, 0));
  EXPECT_EQ(PlainGroup({&shape}, std::vector<TPoint2D>(100))->GetUdfType(), 0);
  EXPECT_EQ(PlainGroup({&shape}, std::vector<TPoint2D>(101))->GetUdfType(), 1);
}

TEST(UdfGroupList, CopyLimits) {
  TJobFixture f(WithDirection(0));
  TTestShape a(&f.Doc, Unit(0, 0)), b(&f.Doc, Unit(0, 0));
  a.FTestAmount = 10;
  b.FTestAmount = 7;

  // Two groups of three copies of one shape: the first takes three copies, the second none.
  {
    TUdfGroupList list;
    list.Add(PlainGroup({&a}, {{0, 0}, {2, 0}, {4, 0}}, 0));
    list.Add(PlainGroup({&a}, {{0, 0}, {2, 0}, {4, 0}}, 1));
    list.SortUdf();
    EXPECT_TRUE(list.FCommonUsed);
    EXPECT_EQ(list[0]->FMaxAmount, 3);
    EXPECT_EQ(list[1]->FMaxAmount, 0);
    EXPECT_EQ(list.FPartUsed.Items(&a), 9);
    EXPECT_EQ(list.FInGroupParts.Items(&a), 0);
  }
  // Without shared shapes every group may be placed its total number of times; nothing reserved.
  {
    TUdfGroupList list;
    TUdfGroup* ga = list.Add(PlainGroup({&a}, {{0, 0}, {2, 0}}, 0));
    TUdfGroup* gb = list.Add(PlainGroup({&b}, {{0, 0}}, 1));
    list.SortUdf();
    EXPECT_FALSE(list.FCommonUsed);
    EXPECT_EQ(ga->FMaxAmount, ga->GetTotal());
    EXPECT_EQ(gb->FMaxAmount, gb->GetTotal());
    EXPECT_TRUE(list.FPartUsed.IsEmpty());
    EXPECT_EQ(list.FInGroupParts.Count(), 2u);
  }
  // Shared use over two shapes, in list order: {a, a, b} takes min(10 / 2, 7 / 1) = 5 copies,
  // leaving 2 of b for {b, b, b}, which gets none.
  {
    TUdfGroupList list;
    list.Add(PlainGroup({&a, &a, &b}, {{0, 0}, {2, 0}, {4, 0}}, 0));
    list.Add(PlainGroup({&b}, {{0, 0}, {2, 0}, {4, 0}}, 1));
    list.FCommonUsed = true;
    list.SetMaxAmount();
    EXPECT_EQ(list[0]->FMaxAmount, 5);
    EXPECT_EQ(list[1]->FMaxAmount, 0);
    EXPECT_EQ(list.FPartUsed.Items(&a), 10);
    EXPECT_EQ(list.FPartUsed.Items(&b), 5);
  }
}

TEST(UdfGroupList, OrdersAndFlags) {
  TJobFixture f(WithDirection(0));
  TTestShape small(&f.Doc, Unit(0, 0)), big(&f.Doc, Unit(0, 0, 3, 3));
  small.SetFeature(2);
  big.SetFeature(2);
  TUdfGroupList list;
  list.Add(PlainGroup({&small}, {{0, 0}}, 0));
  list.Add(PlainGroup({&big}, {{0, 0}}, 1));
  list.SortByArea();
  EXPECT_EQ(list[0]->FOriginId, 1);
  EXPECT_FALSE(list.HasLockedGroup());
  small.SetIsLock(true);
  list.Add(PlainGroup({&small}, {{0, 0}, {2, 0}}, 2));
  EXPECT_TRUE(list.HasLockedGroup());
  EXPECT_EQ(list.Count(), 3);
  ExpectError([&] { list[3]; }, "Index out of range.");
}

TEST(UdfGroup, GroupIdsOnlyWithPlate) {
  TJobFixture f(WithDirection(0));
  f.Doc.InitializeUdfNested(2);
  TNestedPart::InitialzeCurrGroupId();
  TTestShape shape(&f.Doc, Unit(0, 0));
  auto plate = RectPlate(f.Doc, 100, 100);
  auto g = PlainGroup({&shape}, {{0, 0}, {2, 0}}, 1);

  TNestedParts out;
  g->GenerateNestedParts(nullptr, TPoint2D(5, 5), 0.0, out);
  ASSERT_EQ(out.Count(), 2);
  EXPECT_EQ(out[0]->ContinueIdx(), -1);
  EXPECT_EQ(TNestedPart::CurrGroupId.load(), -2);
  EXPECT_TRUE(f.Doc.FUdfNested[1].empty());

  g->GenerateNestedParts(plate.get(), TPoint2D(5, 5), 0.0, out);
  g->GenerateNestedParts(plate.get(), TPoint2D(5, 50), 0.0, out);
  ASSERT_EQ(out.Count(), 6);
  EXPECT_EQ(out[1]->ContinueIdx(), -1);  // earlier parts keep theirs
  EXPECT_EQ(out[2]->ContinueIdx(), -2);
  EXPECT_EQ(out[3]->ContinueIdx(), -2);
  EXPECT_EQ(out[4]->ContinueIdx(), -3);
  EXPECT_EQ(out[5]->ContinueIdx(), -3);
  EXPECT_EQ(f.Doc.FUdfNested[1], (std::vector<std::int32_t>{-2, -3}));
  EXPECT_TRUE(f.Doc.FUdfNested[0].empty());
  EXPECT_EQ(TNestedPart::CurrGroupId.load(), -4);

  // A group whose origin has no list raises before it generates anything.
  auto stray = PlainGroup({&shape}, {{0, 0}}, 2);
  ExpectError([&] { stray->GenerateNestedParts(plate.get(), TPoint2D(), 0.0, out); },
              "Error in [TUdfGroup.GenerateNestedParts]: no user-defined nesting list");
  EXPECT_EQ(out.Count(), 6);
  TNestedPart::InitialzeCurrGroupId();
}

// 1,000 copies generated on 8 threads from two groups: every id is handed out once, recorded once
// in its group's list, and shared by the parts of one copy only.
TEST(UdfGroup, ConcurrentHandOutsGiveDistinctIds) {
  TJobFixture f(WithDirection(0));
  f.Doc.InitializeUdfNested(2);
  TNestedPart::InitialzeCurrGroupId();
  TTestShape shape(&f.Doc, Unit(0, 0));
  auto plate = RectPlate(f.Doc, 100, 100);
  std::unique_ptr<TUdfGroup> groups[2] = {PlainGroup({&shape}, {{0, 0}, {2, 0}}, 0),
                                          PlainGroup({&shape}, {{0, 0}, {0, 2}, {0, 4}}, 1)};
  constexpr int Threads = 8, PerThread = 125;
  std::vector<std::unique_ptr<TNestedParts>> outs;
  for (int t = 0; t < Threads; ++t) outs.push_back(std::make_unique<TNestedParts>());
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < PerThread; ++i) groups[(t + i) % 2]->GenerateNestedParts(plate.get(), TPoint2D(), 0.0, *outs[t]);
    });
  for (std::thread& th : threads) th.join();

  std::set<std::int32_t> recorded;
  std::size_t total = 0;
  for (int k = 0; k < 2; ++k) {
    total += f.Doc.FUdfNested[k].size();
    recorded.insert(f.Doc.FUdfNested[k].begin(), f.Doc.FUdfNested[k].end());
  }
  EXPECT_EQ(total, 1000u);
  EXPECT_EQ(recorded.size(), 1000u);
  EXPECT_EQ(*recorded.rbegin(), -2);
  EXPECT_EQ(*recorded.begin(), -1001);
  EXPECT_EQ(TNestedPart::CurrGroupId.load(), -1002);

  // The parts of each thread come in whole copies sharing one id; no id reaches two copies.
  std::set<std::int32_t> seen;
  for (const auto& out : outs) {
    std::int32_t i = 0;
    while (i < out->Count()) {
      const std::int32_t id = (*out)[i]->ContinueIdx();
      EXPECT_TRUE(seen.insert(id).second) << id;
      const std::int32_t size = std::count(f.Doc.FUdfNested[0].begin(), f.Doc.FUdfNested[0].end(), id) ? 2 : 3;
      for (std::int32_t j = 0; j < size; ++j) EXPECT_EQ((*out)[i + j]->ContinueIdx(), id);
      i += size;
    }
  }
  EXPECT_EQ(seen, recorded);
  TNestedPart::InitialzeCurrGroupId();
}
