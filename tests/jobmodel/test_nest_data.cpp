/*
 * Exercises the job model's shape base through small subclasses: a plain shape, a shape that is
 * also an engine part, and one that is also an engine plate. Supports asks an object for an
 * interface, each class answers in Implements and passes unknown ids on to its base, and both
 * faces then read the same id, state counter, polygons and gap. Further tests cover copying, the
 * document reference and the cached area, also when several threads ask for it first. The last
 * test reaches a reference-counted host part only through its interface.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "jobmodel/HostIntf.h"
#include "jobmodel/NestData.h"

using namespace quorvan;

namespace {

TVHPolygon Square(double x0, double y0, double size) {
  return TVHPolygon(TVPolyline2D::FromRect(TRect2D(x0, y0, x0 + size, y0 + size)));
}

class TPlainShape : public TNestShape {
 public:
  using TNestShape::TNestShape;
  std::int32_t GetAmount() override { return 1; }
  void SetGap(double g) { FGapDist = g; }
};

// A job-model part that is also an engine part: the id and the state counter come from the shape
// base, the engine face adds only the outline getters.
class TShapePart : public TNestShape, public IENestPart {
 public:
  using TNestShape::TNestShape;
  std::int32_t GetAmount() override { return 3; }
  const TLABHPolygonList* GetOriShape() override { return nullptr; }
  // Hands out the base's own list, not a copy, so engine and job model see the same polygons. The
  // pointer is good only as long as the part lives.
  const TVHPolygonList* GetShape() override { return &FPolygons; }
  std::string GetName() const override { return "part"; }
  bool CanCoEdge() const override { return true; }

 protected:
  bool Implements(const TGUID& iid) const override {
    // The base must be asked as well; without that call the interfaces it supports, such as
    // IHashedObject, would no longer be found on this class.
    return InterfaceIs<IENestPart>(iid) || TNestShape::Implements(iid);
  }
};

// A plate face: GetGapDist of the shape base and of the engine face is one override.
class TShapePlate : public TNestShape, public IENestPlate {
 public:
  explicit TShapePlate(double gap) : TNestShape(nullptr) {
    // Set in the body because a base class member cannot be named in this constructor's
    // initializer list.
    FGapDist = gap;
    FPolygons.Add(Square(0, 0, 50));
  }
  std::int32_t GetAmount() override { return 1; }
  // Relies on the constructor having added a polygon; on an empty list index 0 would not exist.
  const TVHPolygon* GetShape() override { return &FPolygons[0]; }
  bool GetDiffGapDist() const override { return false; }
  double GetGapDist() const override { return FGapDist; }
  // One gap for all four sides, in keeping with GetDiffGapDist returning false.
  void GetLRBTGapDist(double& l, double& r, double& b, double& t) const override { l = r = b = t = FGapDist; }

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<IENestPlate>(iid) || TNestShape::Implements(iid);
  }
};

// Documents are only borrowed and compared here, never used.
TNestDocument* FakeDoc(int& cell) { return reinterpret_cast<TNestDocument*>(&cell); }

}  // namespace

TEST(ShapeBase, IdsAndInterfaces) {
  TPlainShape a(nullptr), b(nullptr);
  EXPECT_NE(a.GetId(), b.GetId());
  EXPECT_EQ(a.GetId(), a.GetID());
  EXPECT_EQ(a.StateCount(), 0);
  auto hashed = Supports<IHashedObject>(&a);
  ASSERT_NE(hashed, nullptr);
  EXPECT_EQ(hashed->GetID(), a.GetId());
  EXPECT_EQ(Supports<IENestPart>(&a), nullptr);

  TShapePart part(nullptr);
  part.GetPolygons()->Add(Square(0, 0, 2));
  // The part lives on the stack, so this shared pointer must not delete it. The reset below,
  // followed by another call on the part, depends on that.
  std::shared_ptr<IENestPart> face = Supports<IENestPart>(&part);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetID(), part.GetId());  // one id for the job model and the engine
  EXPECT_EQ(face->StateCount(), 0);
  EXPECT_EQ(face->GetShape(), part.GetPolygons());
  face.reset();
  EXPECT_EQ(part.GetAmount(), 3);  // the reference owned nothing
}

TEST(ShapeBase, PlateFaceSharesIdGapAndState) {
  TShapePlate plate(1.5);
  std::shared_ptr<IENestPlate> face = Supports<IENestPlate>(&plate);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetID(), plate.GetId());
  EXPECT_EQ(face->GetGapDist(), 1.5);
  // Called through the shape base to show that both base classes' virtual functions end in the
  // same override.
  EXPECT_EQ(static_cast<TNestShape&>(plate).GetGapDist(), 1.5);
  EXPECT_EQ(face->StateCount(), plate.StateCount());
  EXPECT_DOUBLE_EQ(plate.GetArea(), 2500.0);
  EXPECT_EQ(Supports<IENestPart>(&plate), nullptr);
}

TEST(ShapeBase, CopyDataKeepsTheIdAndCopiesThePolygons) {
  int docA = 0, docB = 0;
  TPlainShape source(FakeDoc(docA)), target(FakeDoc(docB));
  source.GetPolygons()->Add(Square(0, 0, 10));
  source.SetGap(2.5);
  EXPECT_DOUBLE_EQ(source.GetArea(), 100.0);
  target.GetPolygons()->Add(Square(0, 0, 1));
  // The target starts with two polygons and the source has one, so a copy that appended instead of
  // replacing would show up in the comparison and in the area.
  target.GetPolygons()->Add(Square(5, 5, 1));

  source.CopyData(target);
  // The id travels with the data, so source and target share one afterwards; the document does
  // not, and the target keeps its own.
  EXPECT_EQ(target.GetId(), source.GetId());
  EXPECT_EQ(*target.GetPolygons(), *source.GetPolygons());
  EXPECT_DOUBLE_EQ(target.GetArea(), 100.0);
  EXPECT_EQ(target.GetGapDist(), 2.5);
  EXPECT_EQ(target.NestDocument(), FakeDoc(docB));

  (*target.GetPolygons())[0].Move(TPoint2D(50, 0));
  // Moving and adding polygons in the target must leave the source at one polygon in its old box,
  // which proves that the copy is deep.
  target.GetPolygons()->Add(Square(100, 100, 1));
  EXPECT_EQ(source.GetPolygons()->Count(), 1u);
  EXPECT_EQ(source.BoundBox(), TRect2D(0, 0, 10, 10));
}

TEST(ShapeBase, AssignDocKeepsTheFirstDocument) {
  int first = 0, second = 0;
  TPlainShape none(nullptr);
  none.AssignDoc(FakeDoc(first));
  EXPECT_EQ(none.NestDocument(), FakeDoc(first));
  none.AssignDoc(FakeDoc(second));
  EXPECT_EQ(none.NestDocument(), FakeDoc(first));
  // A null document is ignored too, so a shape cannot be detached from its document this way.
  none.AssignDoc(nullptr);
  EXPECT_EQ(none.NestDocument(), FakeDoc(first));
}

TEST(ShapeBase, AreaCacheAndOutline) {
  TPlainShape s(nullptr);
  EXPECT_EQ(s.GetArea(), 0.0);
  EXPECT_EQ(s.OutlinePoints(), 0);
  EXPECT_FALSE(s.BoundBox().IsValid());
  // Below 1e-12 the area is computed again, so a polygon added later counts.
  s.GetPolygons()->Add(Square(0, 0, 4));
  EXPECT_DOUBLE_EQ(s.GetArea(), 16.0);
  // Four corners plus the repeated first point that closes the ring.
  EXPECT_EQ(s.OutlinePoints(), 5);
  // Once known, the area is kept.
  s.GetPolygons()->Add(Square(10, 10, 1));
  // Computed afresh it would be 17, so 16 shows that the cached value is returned.
  EXPECT_DOUBLE_EQ(s.GetArea(), 16.0);
  // A clockwise outline still gives a positive area.
  TPlainShape cw(nullptr);
  TVHPolygon p = Square(0, 0, 3);
  // Reversing the ring makes its signed area -9.
  p.Outer().Reverse();
  cw.GetPolygons()->Add(p);
  EXPECT_DOUBLE_EQ(cw.GetArea(), 9.0);
}

TEST(ShapeBase, ConcurrentFirstAreaIsRaceFree) {
  TPlainShape s(nullptr);
  s.GetPolygons()->Add(Square(0, 0, 7));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // 7 × 7 is exact in a double, so plain comparison works, and a thread that saw an
        // unfinished value would be counted. The area is not read before the threads start, so
        // they compete for the first computation.
        if (s.GetArea() != 49.0) ++wrong;
      }
    });
  }
  // The threads hold references to the shape and the counter, so they must all end before the
  // result is read and these locals go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

namespace {

// A host part as the command-line host or a test fixture implements it.
class THostPart : public TInterfacedObject, public INestPart {
 public:
  std::unique_ptr<TVHPolygonList> GetShape() override {
    auto list = std::make_unique<TVHPolygonList>();
    list->Add(Square(0, 0, 1));
    return list;
  }
  std::int32_t GetAmount() override { return 4; }
  TNsPartParam GetPartParam() override {
    TNsPartParam p;
    p.Priority = -1;
    return p;
  }
  // Works only while a shared pointer owns the host part; for one on the stack, lock would return
  // null.
  std::shared_ptr<INestPart> GetSource() override { return Supports<INestPart>(weak_from_this().lock()); }
  std::shared_ptr<INestPart> GetMirrorPart() override { return nullptr; }
  TNestGeometricPack* GetGeometricPack() override { return nullptr; }

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<INestPart>(iid) || TInterfacedObject::Implements(iid);
  }
};

}  // namespace

TEST(HostInterfaces, HostPartThroughItsInterface) {
  // The pointer from make_shared is a temporary, so the interface reference itself has to keep the
  // part alive for the rest of the test.
  std::shared_ptr<INestPart> part = Supports<INestPart>(std::make_shared<THostPart>());
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetShape()->Count(), 1u);
  EXPECT_EQ(part->GetAmount(), 4);
  EXPECT_EQ(part->GetPartParam().Priority, -1);
  EXPECT_EQ(part->GetSource().get(), part.get());
  EXPECT_EQ(part->GetMirrorPart(), nullptr);
  // THostPart does not override GetEnginePart, so null is the inherited default.
  EXPECT_EQ(part->GetEnginePart(), nullptr);
  std::shared_ptr<IInterface> obj;
  EXPECT_EQ(part->QueryInterface(IID_INestSpace, obj), E_NOINTERFACE);
  EXPECT_EQ(part->QueryInterface(IID_INestDbPart, obj), E_NOINTERFACE);
  // Both refused queries must leave the output pointer empty.
  EXPECT_EQ(obj, nullptr);
}
