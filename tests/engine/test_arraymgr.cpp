// The array-info manager: translations and lattices of packs from their NFP around themselves,
// their cache keys, and the group calls spread over worker threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/ArrayInfoManager.h"
#include "engine/GeometricPack.h"
#include "engine/NFPManager.h"
#include "engine/NestEngine.h"
#include "platform/appsys/AppSys.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr std::int32_t Spacing1 = 100000;  // 1.0 in integer units

// A part that notes every thread asking for its id.
class TSpyPart : public TTestPart {
 public:
  using TTestPart::TTestPart;
  // Worker threads may ask one part at the same time, so the set is guarded; it and the mutex are
  // mutable because this method is const.
  std::int64_t GetID() const override {
    std::lock_guard<std::mutex> lock(FMutex);
    FThreads.insert(std::this_thread::get_id());
    return TTestPart::GetID();
  }
  // Setting up a test can ask for ids on the test's own thread. Forgetting them leaves just the
  // threads of the call under test.
  void Forget() {
    std::lock_guard<std::mutex> lock(FMutex);
    FThreads.clear();
  }
  // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
  std::set<std::thread::id> Threads() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FThreads;
  }

 private:
  mutable std::mutex FMutex;
  mutable std::set<std::thread::id> FThreads;
};

// Adds hits and misses, so a request counts even when the NFP cache answers it. An unchanged sum
// therefore means the array cache answered before any NFP was asked for.
std::int64_t NFPRequests(const TNFPManager& m) {
  const TNFPStatistics s = m.GetStatistics();
  return s.PartNFPHitCacheCount + s.PartNFPMissCacheCount;
}

void ExpectVec(const TPoint2D& v, double x, double y, const std::string& what, double eps = 1e-6) {
  EXPECT_NEAR(v.x, x, eps) << what;
  EXPECT_NEAR(v.y, y, eps) << what;
}

// Returns the text of an ENestError, or "no error" when f finishes. Any other exception type
// passes through and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "no error";
}

// Gives each test a fresh engine, and so empty caches and counters, plus a 10 × 5 part with id 1
// and a 6 × 6 part with id 2. Engine must be declared before Mgr, which is a reference taken from
// it.
class ArrayMgr : public ::testing::Test {
 protected:
  TNestEngine Engine{false, "v"};
  TArrayInfoManager& Mgr = Engine.ArrayInfoManager();
  TTestPart Rect{1, RectShape(0, 0, 10, 5)};
  TTestPart Other{2, RectShape(0, 0, 6, 6)};

  void SetUp() override {
    // Rectangles, whose NFPs would be made directly: here they go by the caches.
    Engine.NFPManager().SetDirectRectNFPs(false);
  }

  // The parts are members of the fixture, so the shared pointers get a deleter that does nothing.
  // Such a pack must not be used after its parts are gone.
  std::unique_ptr<TNestGeometricPack> Pack(std::vector<std::pair<IENestPart*, std::pair<TPoint2D, double>>> members) {
    auto pack = std::make_unique<TNestGeometricPack>(Engine);
    for (auto& m : members)
      pack->Add(std::shared_ptr<IENestPart>(m.first, [](IENestPart*) {}), m.second.first, m.second.second);
    return pack;
  }
  // The position (3, 4) is deliberately not the origin: results such as (10, 0) show that where a
  // single part lies does not matter.
  std::unique_ptr<TNestGeometricPack> Single(IENestPart& part, double radian = 0.0) {
    return Pack({{&part, {TPoint2D(3, 4), radian}}});
  }
  // The cast is needed to reach the NFP manager from a const method; only its statistics are read.
  std::int64_t Requests() const { return NFPRequests(const_cast<TNestEngine&>(Engine).NFPManager()); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Single calculations

TEST_F(ArrayMgr, RectangleTranslationsAndLattice) {
  // The part is 10 × 5, so copies touch at a step of 10 in X (type 1) and 5 in Y (type 2). A
  // quarter turn makes it 5 wide, and a spacing of 1 makes the step 10 + 1 = 11.
  const auto pack = Single(Rect);
  ExpectVec(Mgr.CalcArrayTrans(*pack, 0, 1, false, 0, ntExact), 10, 0, "type 1");
  ExpectVec(Mgr.CalcArrayTrans(*pack, 0, 2, false, 0, ntExact), 0, 5, "type 2");
  ExpectVec(Mgr.CalcArrayTrans(*pack, Pi / 2, 1, false, 0, ntExact), 5, 0, "type 1, quarter turn");
  ExpectVec(Mgr.CalcArrayTrans(*pack, 0, 1, false, Spacing1, ntExact), 11, 0, "type 1 with spacing 1", 1e-4);

  // Each lattice kind has a slot of its own.
  const TArrayInfo xy = Mgr.CalcArrayInfo(*pack, 0, true, true, false, 0, ntExact, TPaths(), 1e-6);
  // Same pack, angle and gap as the line before, only other flags: with a shared slot this call
  // would hand back the lattice for both directions.
  const TArrayInfo x = Mgr.CalcArrayInfo(*pack, 0, true, false, false, 0, ntExact, TPaths(), 1e-6);
  const TArrayInfo y = Mgr.CalcArrayInfo(*pack, 0, false, true, false, 0, ntExact, TPaths(), 1e-6);
  ExpectVec(xy.ArrayTrans1, 10, 0, "xy 1");
  ExpectVec(xy.ArrayTrans2, 0, 5, "xy 2");
  EXPECT_EQ(xy.ArrayTrans1B, xy.ArrayTrans1);
  EXPECT_EQ(xy.ArrayTrans2B, xy.ArrayTrans2);
  ExpectVec(x.ArrayTrans1, 10, 0, "x only");
  // For Y alone the step in Y comes first, so ArrayTrans1 is (0, 5) and not (10, 0).
  ExpectVec(y.ArrayTrans1, 0, 5, "y only");
  // Only the size is fixed: the cell covers 10 * 5 = 50, while the sign depends on the order of
  // the two vectors.
  EXPECT_NEAR(std::fabs(y.CrossProduct()), 50, 1e-6);

  // An empty pack computes nothing.
  TNestGeometricPack empty(Engine);
  const std::int64_t before = Requests();
  EXPECT_EQ(Mgr.CalcArrayTrans(empty, 0, 1, false, 0, ntExact), TPoint2D());
  EXPECT_EQ(Mgr.CalcArrayInfo(empty, 0, true, true, false, 0, ntExact, TPaths(), 1e-6).ArrayTrans2, TPoint2D());
  // Zero vectors alone could also come from a failed calculation; the unchanged count shows that
  // no NFP was asked for.
  EXPECT_EQ(Requests(), before);
}

TEST_F(ArrayMgr, CallersPathsAreUsed) {
  // A 20 × 10 shape's NFP around itself given for the 10 × 5 rectangle.
  const TPaths nfp{{{-2000000, -1000000}, {2000000, -1000000}, {2000000, 1000000}, {-2000000, 1000000}}};
  // Two different parts make a pack whose results are not cached, so the answer has to come from
  // the given paths.
  const auto pack = Pack({{&Rect, {TPoint2D(), 0}}, {&Other, {TPoint2D(50, 0), 0}}});
  const std::int64_t before = Requests();
  const TArrayInfo info = Mgr.CalcArrayInfo(*pack, 0, true, true, false, 0, ntExact, nfp, 1e-6);
  // The given outline reaches 2000000 units, or 20, to each side in X and 10 in Y. Those distances
  // are the steps, though the parts in the pack have other sizes.
  ExpectVec(info.ArrayTrans1, 20, 0, "given paths 1");
  ExpectVec(info.ArrayTrans2, 0, 10, "given paths 2");
  EXPECT_EQ(Requests(), before) << "no NFP is computed when the caller gives one";
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(ArrayMgr, SinglePartKeys) {
  // The member is turned by 0.25 and the calls below turn the pack by -0.25. The key holds the
  // sum, angle 0, which is why the unturned pack finds the same entry.
  const auto pack = Single(Rect, 0.25);
  const auto turned = Single(Rect, 0.0);  // the same angle as pack at radian 0.25
  struct TCase {
    const char* What;
    const TNestGeometricPack* Pack;
    double Radian;
    std::int32_t Offset;
    double X;
    bool Computes;
  };
  // This first call fills the zero-gap entry that the first two table rows expect to find.
  const double w = Mgr.CalcArrayTrans(*pack, -0.25, 1, false, 0, ntExact).x;  // angle 0: width 10
  EXPECT_NEAR(w, 10, 1e-6);
  const TCase cases[] = {
      {"same part, angle and gap", pack.get(), -0.25, 0, 10, false},
      {"another pack of the part at that angle", turned.get(), 0.0, 0, 10, false},
      {"a spacing is cached apart from none", pack.get(), -0.25, Spacing1, 11, true},
      {"two spacings share an entry", pack.get(), -0.25, 2 * Spacing1, 11, false},
      {"a full turn later is the same angle", turned.get(), 2 * Pi, 0, 10, false},
  };
  // The rows depend on their order, as each may use entries left by earlier ones. The fourth asks
  // for spacing 2 and gets 11, not 12, because the key records only that there is a spacing.
  // Whoever changes the spacing must call ClearCache first.
  for (const TCase& c : cases) {
    const std::int64_t before = Requests();
    ExpectVec(Mgr.CalcArrayTrans(*c.Pack, c.Radian, 1, false, c.Offset, ntExact), c.X, 0, c.What, 1e-4);
    EXPECT_EQ(Requests() > before, c.Computes) << c.What;
  }

  // ClearCache keeps the entries without spacing; a part's removal drops all of them.
  Mgr.ClearCache();
  std::int64_t before = Requests();
  Mgr.CalcArrayTrans(*pack, -0.25, 1, false, 0, ntExact);
  EXPECT_EQ(Requests(), before);
  // The spaced entry was dropped by ClearCache, so this call has to ask for an NFP again.
  Mgr.CalcArrayTrans(*pack, -0.25, 1, false, Spacing1, ntExact);
  EXPECT_GT(Requests(), before);
  // Removal by part id also takes the zero-gap entry that ClearCache had spared, so the same call
  // that was free before now computes.
  Mgr.ClearCacheByPartId(Rect.GetID());
  before = Requests();
  Mgr.CalcArrayTrans(*pack, -0.25, 1, false, 0, ntExact);
  EXPECT_GT(Requests(), before);
}

TEST_F(ArrayMgr, PairKeysAndUncachedPacks) {
  // Three packs of two: one part at angles 0 and Pi, two different parts, and one part twice at
  // the same angle. Only the first has a key, made of the part id and the relative position of the
  // second member.
  const auto pair = Pack({{&Rect, {TPoint2D(0, 0), 0}}, {&Rect, {TPoint2D(10, 10), Pi}}});
  const auto mixed = Pack({{&Rect, {TPoint2D(0, 0), 0}}, {&Other, {TPoint2D(20, 0), 0}}});
  const auto sameTurn = Pack({{&Rect, {TPoint2D(0, 0), 0}}, {&Rect, {TPoint2D(0, 5), 0}}});
  // A first pass gives each pack the chance to be cached; the calls after it show which ones were.
  for (const auto* p : {pair.get(), mixed.get(), sameTurn.get()}) Mgr.CalcArrayTrans(*p, 0, 1, false, 0, ntExact);

  std::int64_t before = Requests();
  Mgr.CalcArrayTrans(*pair, 0, 1, false, 0, ntExact);
  EXPECT_EQ(Requests(), before) << "a half-turned pair of one part is cached";
  TPoint2D stored;
  // Looks into the cache directly with the key the manager should have used: angle 0, no gap, kind
  // 1.
  EXPECT_TRUE(Mgr.ArrayTransCache().TryGetValue(Rect.GetID(), TArrayInfoManager::Calc2ndTransInGroup(*pair), 0, true, 1,
                                                stored));
  for (const auto* p : {mixed.get(), sameTurn.get()}) {
    before = Requests();
    Mgr.CalcArrayTrans(*p, 0, 1, false, 0, ntExact);
    EXPECT_GT(Requests(), before) << "never cached";
    before = Requests();
    Mgr.CalcArrayInfo(*p, 0, true, true, false, 0, ntExact, TPaths(), 1e-6);
    Mgr.CalcArrayInfo(*p, 0, true, true, false, 0, ntExact, TPaths(), 1e-6);
    // Two calls must make at least two requests, so the second was not answered from a result of
    // the first.
    EXPECT_GE(Requests(), before + 2) << "never cached";
  }

  // Type 3 asks another vector than type 0 and does not take its slot.
  const auto pack = Single(Rect);
  // In the translation cache kinds 3 and 0 share one slot. Type 3 is asked first, so if its result
  // were stored there, type 0 would wrongly return a vector of length 10 in X instead of (0, 5).
  const TPoint2D second = Mgr.CalcArrayTrans(*pack, 0, 3, false, 0, ntExact);
  ExpectVec(Mgr.CalcArrayTrans(*pack, 0, 0, false, 0, ntExact), 0, 5, "type 0 after type 3");
  // The reverse order matters too: the stored type 0 result must not be returned for type 3.
  EXPECT_EQ(Mgr.CalcArrayTrans(*pack, 0, 3, false, 0, ntExact), second);
  EXPECT_NEAR(std::fabs(second.x), 10, 1e-6);
}

TEST(ArrayMgrKey, SecondTransTruncatesTowardZero) {
  TNestEngine engine(false, "v");
  TTestPart part(1, RectShape(0, 0, 10, 5));
  const std::shared_ptr<IENestPart> p(&part, [](IENestPart*) {});
  struct TCase {
    double Y;  // of part 1 above part 0, which is turned by a quarter turn
    std::int64_t X;
  };
  // 3.0000071 is 300000.71 integer units and the key keeps 300000; rounding would give 300001. For
  // the negative value rounding down would give -300001, while cutting toward zero gives -300000.
  for (const TCase& c : {TCase{3.0000071, 300000}, TCase{-3.0000071, -300000}, TCase{0.0, 0}}) {
    TNestGeometricPack pack(engine);
    pack.Add(p, TPoint2D(1, 1), Pi / 2);
    pack.Add(p, TPoint2D(1, 1 + c.Y), 3 * Pi / 2);
    // The offset is expressed in the frame of part 0, which is turned by a quarter turn. Turned
    // back, (0, 3) becomes (3, 0), so the distance in Y appears in key.X. The common position (1,
    // 1) cancels out.
    const TIntPoint key = TArrayInfoManager::Calc2ndTransInGroup(pack);
    EXPECT_EQ(key.X, c.X) << c.Y;
    EXPECT_EQ(key.Y, 0) << c.Y;
  }
  TNestGeometricPack one(engine);
  one.Add(p, TPoint2D(), 0);
  // With one member there is no second position to relate, which raises an error instead of giving
  // a zero key.
  EXPECT_THROW(TArrayInfoManager::Calc2ndTransInGroup(one), ENestError);
}

TEST_F(ArrayMgr, RenewedPartLosesItsEntries) {
  const auto pack = Single(Rect);
  ExpectVec(Mgr.CalcArrayTrans(*pack, 0, 1, false, 0, ntExact), 10, 0, "before");
  Rect.SetShape(RectShape(0, 0, 20, 5));
  // Asking the engine for the part registers the new outline, and the cached step of 10 has to go
  // with the old one.
  Engine.GetBasePart(Rect);
  ExpectVec(Mgr.CalcArrayTrans(*pack, 0, 1, false, 0, ntExact), 20, 0, "after the renewal");
}

TEST(ArrayMgrCalc, EmptyNFPAndRenewalWhileComputing) {
  TNestEngine engine(false, "v");
  TTestPart part(1, RectShape(0, 0, 10, 5));
  bool empty = true, renew = false;
  // The manager gets its own calculation callback, steered through the two flags captured by
  // reference: empty returns no NFP, renew changes the part in the middle of a calculation.
  TNFPManager nfp(&engine, [&](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType type,
                               const std::string& st, const std::string& ot) {
    if (empty) return TNFP();
    if (renew) {  // the host renews the part while its NFP is computed
      // Cleared first so that the renewal happens once; the next calculation must run undisturbed.
      renew = false;
      part.SetShape(RectShape(0, 0, 20, 5));
      engine.GetBasePart(part);
    }
    return TNFPCalculator::CalcNFP(s, o, inner, type, st, ot);
  });
  nfp.SetDoesAutoCalcNFP(false);
  TArrayInfoManager mgr(&nfp);
  TNestGeometricPack pack(engine);
  pack.Add(std::shared_ptr<IENestPart>(&part, [](IENestPart*) {}), TPoint2D(), 0);

  const std::string noNFP = "[Error] TArrayInfoManager.CalcArrayTrans: NFP为空";
  EXPECT_EQ(ErrorOf([&] { mgr.CalcArrayTrans(pack, 0, 1, false, 0, ntExact); }), noNFP);
  // The second call must fail like the first. Had a zero vector been stored on the way, this call
  // would return it and the helper would answer "no error".
  EXPECT_EQ(ErrorOf([&] { mgr.CalcArrayTrans(pack, 0, 1, false, 0, ntExact); }), noNFP) << "nothing was cached";
  // The lattice hands the empty paths to the array maths, which answers zero vectors.
  const TArrayInfo zero = mgr.CalcArrayInfo(pack, 0, true, true, false, 0, ntExact, TPaths(), 1e-6);
  EXPECT_EQ(zero.ArrayTrans1, TPoint2D());
  EXPECT_EQ(zero.ArrayTrans2, TPoint2D());
  // A NaN tolerance raises even though the paths are empty and there is nothing to compute.
  EXPECT_THROW(mgr.CalcArrayInfo(pack, 0, true, true, false, 0, ntExact, TPaths(), std::nan("")), ENestError);

  empty = false;
  renew = true;
  // s and o were handed over before the renewal, so this answer is still 10. Storing it would be
  // wrong, as the entry would then describe an outline the part no longer has.
  ExpectVec(mgr.CalcArrayTrans(pack, 0, 1, false, 0, ntExact), 10, 0, "computed from the former outline");
  ExpectVec(mgr.CalcArrayTrans(pack, 0, 1, false, 0, ntExact), 20, 0, "the former answer was not kept");
}

// ---------------------------------------------------------------------------------------------
// Group calls

namespace {

// Parts owns the spies, Packs owns the packs, and List holds the plain pointers that the group
// calls take. The packs refer to the parts without owning them. Tests may swap pointers in List
// without touching the owners.
struct TGroupFixture {
  TNestEngine Engine{false, "v"};
  std::vector<std::unique_ptr<TSpyPart>> Parts;
  std::vector<std::unique_ptr<TNestGeometricPack>> Packs;
  std::vector<TNestGeometricPack*> List;

  // Pack i holds a rectangle of width 10 + i % 7 (a part of its own when Distinct).
  explicit TGroupFixture(int n, bool Distinct = true) {
    for (int i = 0; i < (Distinct ? n : 7); ++i)
      Parts.push_back(std::make_unique<TSpyPart>(i + 1, RectShape(0, 0, 10 + i % 7, 5)));
    for (int i = 0; i < n; ++i) {
      auto pack = std::make_unique<TNestGeometricPack>(Engine);
      // Without Distinct there are seven parts and pack i uses part i % 7, so pack 9 uses part
      // index 2 with width 12. The widths per pack are the same in both modes.
      TSpyPart* part = Parts[Distinct ? i : i % 7].get();
      pack->Add(std::shared_ptr<IENestPart>(part, [](IENestPart*) {}), TPoint2D(i, 0), 0);
      List.push_back(pack.get());
      Packs.push_back(std::move(pack));
    }
    // Building the packs above may have asked for ids on this thread, which would spoil the thread
    // checks.
    for (auto& p : Parts) p->Forget();
  }
  static double Width(int i) { return 10 + i % 7; }
  // The threads that asked for the ids of packs From … To.
  std::set<std::thread::id> Threads(int From, int To) const {
    // The bounds include both ends and are used as part indices, so they match pack numbers only
    // when each pack has its own part.
    std::set<std::thread::id> all;
    for (int i = From; i <= To; ++i) {
      const auto t = Parts[static_cast<std::size_t>(i)]->Threads();
      all.insert(t.begin(), t.end());
    }
    return all;
  }
};

}  // namespace

TEST(ArrayMgrGroup, TranslationsSplitOverOneWorkerAndTheCaller) {
  TGroupFixture f(250);
  const TVPoint2DList result = f.Engine.ArrayInfoManager().CalcGroupArrayTrans(f.List, 0, 1, false, 0, ntExact);
  ASSERT_EQ(result.size(), 250u);
  for (int i = 0; i < 250; ++i) ExpectVec(result[i], TGroupFixture::Width(i), 0, "pack " + std::to_string(i));
  // 250 translations split into two halves of 125. The part ids reveal who handled which pack,
  // because each pack has a part of its own.
  const auto worker = f.Threads(0, 124), caller = f.Threads(125, 249);
  // An assertion rather than an expectation, since the next line dereferences the first element.
  ASSERT_EQ(worker.size(), 1u);
  EXPECT_NE(*worker.begin(), std::this_thread::get_id());
  EXPECT_EQ(caller, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(ArrayMgrGroup, LatticesOfFewPacksStayOnTheCaller) {
  TGroupFixture f(99);
  const std::vector<TArrayInfo> result =
      f.Engine.ArrayInfoManager().CalcGroupArrayInfos(f.List, 0, true, true, false, 0, ntExact, 1e-6);
  ASSERT_EQ(result.size(), 99u);
  for (int i = 0; i < 99; ++i) ExpectVec(result[i].ArrayTrans1, TGroupFixture::Width(i), 0, std::to_string(i));
  // At 99 lattices no worker is started: a single thread, the caller's, asked for all the ids.
  EXPECT_EQ(f.Threads(0, 98), std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_TRUE(f.Engine.ArrayInfoManager().CalcGroupArrayInfos({}, 0, true, true, false, 0, ntExact, 1e-6).empty());
}

TEST(ArrayMgrGroup, FourThreadsKeepPackOrder) {
  // 450 lattices: shares 0-111, 112-223, 224-335 on workers and 336-449 on the caller.
  TGroupFixture f(450, false);
  // 450 / 4 is 112 with 2 left over, and the caller's last share takes those, 114 in all. The
  // packs share seven parts, so several threads work on the same cache keys at once.
  const std::vector<TArrayInfo> result =
      f.Engine.ArrayInfoManager().CalcGroupArrayInfos(f.List, 0, true, true, false, 0, ntExact, 1e-6);
  ASSERT_EQ(result.size(), 450u);
  for (int i = 0; i < 450; ++i) {
    ExpectVec(result[i].ArrayTrans1, TGroupFixture::Width(i), 0, std::to_string(i));
    ExpectVec(result[i].ArrayTrans2, 0, 5, std::to_string(i));
  }
  // Each part is 5 high, so type 2 gives the same vector for all 450 packs; the varying widths
  // above are what proves the order.
  const TVPoint2DList trans = f.Engine.ArrayInfoManager().CalcGroupArrayTrans(f.List, 0, 2, false, 0, ntExact);
  ASSERT_EQ(trans.size(), 450u);
  for (int i = 0; i < 450; ++i) ExpectVec(trans[i], 0, 5, std::to_string(i));
}

TEST(ArrayMgrGroup, FirstErrorInPackOrderIsRaisedAfterEveryShare) {
  // A part without line-arc outline, and one without polygon outline, fail their registration.
  const std::string noLAB = "[Error] TBasePart.RenewShape: 零件原图形（混合曲线）为空";
  const std::string noShape = "[Error] TBasePart.RenewShape: 零件图形为空";
  struct TCase {
    int Count;
    int NoLAB;    // pack index or -1
    int NoShape;  // pack index or -1
    bool Info;
    std::string Expected;
  };
  // The expected error belongs to the failing pack with the lowest index, whichever thread fails
  // first. With 450 packs, 120 falls in the second share and 300 in the third, while 30 falls in
  // the first and 400 in the caller's.
  const TCase cases[] = {
      {250, 10, 200, false, noLAB},    // worker's share before the caller's
      {250, -1, 200, false, noShape},  // the caller's own share
      {450, 300, 120, true, noShape},  // the second worker before the third
      {450, 400, 30, false, noShape},  // translations on four threads
  };
  TCmdLogCapture host;  // the failed registrations' host lines
  for (const TCase& c : cases) {
    TGroupFixture f(c.Count, false);
    // Ids 1000 and 1001 lie outside the fixture's 1 to 7, so the broken parts cannot meet a part
    // that is already registered.
    TTestPart lab(1000, RectShape(0, 0, 1, 1)), shape(1001, RectShape(0, 0, 1, 1));
    lab.FLAB.reset();
    shape.FShape.reset();
    // Puts a pack with the broken part at idx; a negative idx changes nothing. The new pack is
    // added to Packs so that it outlives this lambda, since List holds only its plain pointer.
    const auto replace = [&](int idx, TTestPart& part) {
      if (idx < 0) return;
      auto pack = std::make_unique<TNestGeometricPack>(f.Engine);
      pack->Add(std::shared_ptr<IENestPart>(&part, [](IENestPart*) {}), TPoint2D(), 0);
      f.List[static_cast<std::size_t>(idx)] = pack.get();
      f.Packs.push_back(std::move(pack));
    };
    replace(c.NoLAB, lab);
    replace(c.NoShape, shape);
    TArrayInfoManager& m = f.Engine.ArrayInfoManager();
    const std::string error = ErrorOf([&] {
      if (c.Info)
        m.CalcGroupArrayInfos(f.List, 0, true, true, false, 0, ntExact, 1e-6);
      else
        m.CalcGroupArrayTrans(f.List, 0, 1, false, 0, ntExact);
    });
    EXPECT_EQ(error, c.Expected) << c.Count << " packs, failing " << c.NoLAB << " and " << c.NoShape;
  }

  TGroupFixture f(3);
  // Three packs are too few to split, so the null entry is met on the calling thread and must
  // raise an error there.
  f.List[1] = nullptr;
  EXPECT_THROW(f.Engine.ArrayInfoManager().CalcGroupArrayTrans(f.List, 0, 1, false, 0, ntExact), ENestError);
}

TEST(ArrayMgrGroup, ConcurrentCallsAndClears) {
  TGroupFixture f(7, false);
  TArrayInfoManager& m = f.Engine.ArrayInfoManager();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  // Even rounds drop the spaced entries, odd rounds all entries of one part. Over the odd k the
  // value 1 + k % 7 reaches each of the ids 1 to 7, for example 2 at k = 1 and 1 at k = 7.
  std::thread clearer([&] {
    for (int k = 0; !stop.load(); ++k) {
      if (k % 2 == 0)
        m.ClearCache();
      else
        m.ClearCacheByPartId(1 + k % 7);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      for (int k = 0; k < 40; ++k) {
        const int i = (k + t) % 7;
        // The spacing switches between 0 and a single other value. As all spacings share an entry,
        // a second one here would make correct cached answers look wrong.
        const std::int32_t offset = (k % 2) * Spacing1;
        const TPoint2D v = m.CalcArrayTrans(*f.List[static_cast<std::size_t>(i)], 0, 1, false, offset, ntExact);
        // For pack 3 with spacing the step must be 13 + 1 = 14, whether it was cached, cleared or
        // computed twice at once.
        if (std::fabs(v.x - (TGroupFixture::Width(i) + offset / 100000.0)) > 1e-4) ++wrong;
        const TArrayInfo a = m.CalcArrayInfo(*f.List[static_cast<std::size_t>(i)], 0, false, true, false, offset,
                                             ntExact, TPaths(), 1e-6);
        if (std::fabs(a.ArrayTrans1.y - (5 + offset / 100000.0)) > 1e-4) ++wrong;
      }
    });
  for (std::thread& c : callers) c.join();
  // The clearer is stopped after the callers are done, so clears can occur during all their
  // rounds. It must be joined before the fixture goes, as it uses the manager.
  stop.store(true);
  clearer.join();
  EXPECT_EQ(wrong.load(), 0);
}
