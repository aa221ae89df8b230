/*
 * Checks the adapters that present plain geometry to the engine as parts and plates, and the
 * interface queries by GUID that they answer. The first tests cover what an adapter holds: closed
 * rings, copies of the caller's lists, ids and edge gaps. The later ones contrast two kinds of
 * ownership: an adapter hands out references that own nothing, whereas an object built on
 * TInterfacedObject shares its reference count with the caller. A global counter of destructor
 * runs shows who really frees an adapter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "engine/EngineIntf.h"
#include "platform/rtl/Interface.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

TVHPolygon Square(double x0, double y0, double size) {
  return TVHPolygon(TVPolyline2D::FromRect(TRect2D(x0, y0, x0 + size, y0 + size)));
}

constexpr TGUID kUnknown = TGUID::Parse("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");

}  // namespace

TEST(EngineAdapters, RectanglePartIsOneClosedFourCornerRing) {
  const TRect2D rect(1.0, 2.0, 11.0, 7.0);
  TNeNestPart part(rect);
  EXPECT_EQ(part.GetName(), "Temp BoundBox Part");
  EXPECT_FALSE(part.CanCoEdge());
  EXPECT_EQ(part.StateCount(), 0);
  // A part made from a rectangle has no original shape, yet the list exists and is empty, which is
  // different from a null pointer.
  ASSERT_NE(part.GetOriShape(), nullptr);
  EXPECT_TRUE(part.GetOriShape()->Empty());
  const TVHPolygonList* shape = part.GetShape();
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->Count(), 1u);
  ASSERT_EQ((*shape)[0].Count(), 1u);
  const TVPolyline2D& ring = (*shape)[0].Outer();
  // The ring stores its first point again at the end, so Count is 5 while VertexCount leaves the
  // repetition out and gives 4.
  ASSERT_EQ(ring.Count(), 5u);
  EXPECT_EQ(ring.First(), ring.Last());
  EXPECT_EQ(ring.VertexCount(), 4u);
  EXPECT_EQ(ring.BoundBox(), rect);
  EXPECT_DOUBLE_EQ(ring.Area(), 50.0);
}

TEST(EngineAdapters, PartsFromTheSameListsAreDistinctCopies) {
  TVHPolygonList shape;
  shape.Add(Square(0, 0, 10));
  TLABHPolygonList lab(shape, true);
  TNeNestPart a(lab, shape, "a", true);
  TNeNestPart b(lab, shape, "b", false);
  EXPECT_NE(a.GetID(), b.GetID());
  EXPECT_GT(a.GetID(), 0);
  EXPECT_EQ(a.GetId(), a.GetID());
  EXPECT_TRUE(a.CanCoEdge());
  EXPECT_EQ(*a.GetShape(), shape);
  EXPECT_EQ(*a.GetOriShape(), lab);
  // The adapter keeps its own lists: changing the caller's leaves it alone.
  shape[0].Move(TPoint2D(5, 5));
  lab.Clear();
  EXPECT_EQ((*a.GetShape())[0].BoundBox(), TRect2D(0, 0, 10, 10));
  EXPECT_EQ(a.GetOriShape()->Count(), 1u);
}

TEST(EngineAdapters, PlateGaps) {
  struct TCase {
    double l, r, b, t;
    bool diff;
  };
  const TCase cases[] = {
      {2.0, 2.0, 2.0, 2.0, false},
      {1.0, 1.0 + 4e-7, 1.0 - 4e-7, 1.0, false},  // within 1e-6: one margin
      {1.0, 1.0, 1.0 + 2e-6, 1.0, true},
      {1.0, 2.0, 3.0, 4.0, true},
      {5.0, 5.0, 5.0, 0.5, true},
  };
  for (const TCase& c : cases) {
    TNeNestPlate plate(Square(0, 0, 100), c.l, c.r, c.b, c.t);
    EXPECT_EQ(plate.GetDiffGapDist(), c.diff) << c.l << " " << c.r << " " << c.b << " " << c.t;
    // The single distance is the top margin even where the four differ: the fourth row gives 4.0,
    // the last one 0.5.
    EXPECT_EQ(plate.GetGapDist(), c.t);
    double l = 0, r = 0, b = 0, t = 0;
    plate.GetLRBTGapDist(l, r, b, t);
    // Compared exactly: the tolerance decides the flag but does not even out the stored margins.
    EXPECT_EQ(l, c.l);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(plate.StateCount(), 0);
  }
  TNeNestPlate one(Square(0, 0, 100), 3.0);
  EXPECT_FALSE(one.GetDiffGapDist());
  double l = 0, r = 0, b = 0, t = 0;
  one.GetLRBTGapDist(l, r, b, t);
  EXPECT_EQ(one.GetGapDist(), 3.0);
  EXPECT_TRUE(l == 3.0 && r == 3.0 && b == 3.0 && t == 3.0);
  EXPECT_EQ(*one.GetShape(), Square(0, 0, 100));
  EXPECT_NE(one.GetID(), TNeNestPlate(Square(0, 0, 100), 3.0).GetID());
  // One margin that is not a number is enough for the constructor to refuse the plate.
  EXPECT_THROW(TNeNestPlate(Square(0, 0, 1), 1.0, std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0), ENestError);
}

TEST(EngineAdapters, QueryInterface) {
  TNeNestPart part(TRect2D(0, 0, 1, 1));
  TNeNestPlate plate(Square(0, 0, 1), 0.0);
  std::shared_ptr<IInterface> obj;
  for (const TGUID& iid : {IID_IENestPart, IID_INestInterface, IID_IHashedObject, IInterface::IID}) {
    EXPECT_EQ(part.QueryInterface(iid, obj), S_OK) << iid.ToString();
    // Whichever interface is asked for, the answer points to the same IInterface, so callers can
    // compare identity by address.
    EXPECT_EQ(obj.get(), static_cast<IInterface*>(&part));
  }
  for (const TGUID& iid : {IID_IENestPlate, IID_IENestedPart, kUnknown}) {
    // Starts from a live reference so that the check below proves a failed query clears the output
    // instead of leaving the old object in it.
    obj = NoRefShared<IInterface>(&plate);
    EXPECT_EQ(part.QueryInterface(iid, obj), E_NOINTERFACE) << iid.ToString();
    EXPECT_EQ(obj, nullptr);
  }
  EXPECT_EQ(E_NOINTERFACE, static_cast<HRESULT>(0x80004002u));

  std::shared_ptr<IENestPlate> asPlate;
  EXPECT_EQ(QueryInterface<IENestPlate>(&plate, asPlate), S_OK);
  ASSERT_NE(asPlate, nullptr);
  EXPECT_EQ(asPlate->GetID(), plate.GetID());
  // Filled beforehand for the same reason: the typed query, too, must reset its result on failure.
  std::shared_ptr<IENestPart> notPart = Supports<IENestPart>(&part);
  EXPECT_EQ(QueryInterface<IENestPart>(&plate, notPart), E_NOINTERFACE);
  EXPECT_EQ(notPart, nullptr);
  EXPECT_EQ(Supports<IENestPart>(&plate), nullptr);
  EXPECT_EQ(Supports<IENestPart>(static_cast<IInterface*>(nullptr)), nullptr);
  std::shared_ptr<IENestPart> asPart = Supports<IENestPart>(&part);
  ASSERT_NE(asPart, nullptr);
  EXPECT_EQ(asPart->GetName(), "Temp BoundBox Part");
}

namespace {

int gDestroyed = 0;

class TWatchedPart : public TNeNestPart {
 public:
  using TNeNestPart::TNeNestPart;
  ~TWatchedPart() override { ++gDestroyed; }
};

// A reference-counted object that adds one interface to those of its base. Other ids must be
// passed on to the base, or its own interfaces would no longer be found.
class TCounted : public TInterfacedObject, public IENestedPart {
 public:
  std::shared_ptr<IENestPart> GetPart() override { return nullptr; }
  double GetRotation() const override { return 0.5; }
  TPoint2D GetTranslation() const override { return {1, 2}; }

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<IENestedPart>(iid) || TInterfacedObject::Implements(iid);
  }
};

}  // namespace

TEST(EngineAdapters, ReleasingTheLastReferenceFreesNothing) {
  gDestroyed = 0;
  {
    // Lives on the stack, so a reference that deleted it on release would free memory that was
    // never allocated on the heap.
    TWatchedPart part(TRect2D(0, 0, 2, 2));
    std::shared_ptr<IENestPart> ref = Supports<IENestPart>(&part);
    ASSERT_NE(ref, nullptr);
    std::shared_ptr<IENestPart> copy = ref;
    ref.reset();
    copy.reset();  // the last reference
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(part.GetShape()->Count(), 1u);  // still alive
  }
  EXPECT_EQ(gDestroyed, 1);  // freed by its owner only
}

TEST(EngineAdapters, CountedObjectsShareOwnership) {
  auto placed = std::make_shared<TCounted>();
  std::shared_ptr<IENestedPart> face = Supports<IENestedPart>(placed);
  ASSERT_NE(face, nullptr);
  // The query joins the existing count instead of starting a second one, which would later delete
  // the object twice.
  EXPECT_EQ(placed.use_count(), 2);
  EXPECT_EQ(face->GetTranslation(), TPoint2D(1, 2));
  EXPECT_EQ(Supports<IENestPart>(placed), nullptr);
  placed.reset();
  EXPECT_EQ(face->GetRotation(), 0.5);  // the query's reference keeps it alive

  TCounted unowned;  // not held by a shared_ptr: a query cannot hand out a counted reference
  std::shared_ptr<IInterface> obj;
  EXPECT_THROW(unowned.QueryInterface(IID_IENestedPart, obj), ENestError);
  // An interface that is not supported is answered normally even without an owner; the missing
  // owner matters once there is a reference to hand out.
  EXPECT_EQ(unowned.QueryInterface(kUnknown, obj), E_NOINTERFACE);
}
