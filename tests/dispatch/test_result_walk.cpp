// The walk over the plates that makes a job's result when identical parts were merged: repeats
// limited by the master's amount and continued from the source plate, copies handed to the slave
// part, identical single plates joined, and the errors of an amount that cannot be met.
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/ResultManager.h"

namespace quorvan::test {
namespace {

// What a walk is handed: the job, its master and slave shapes (the slave null without merging)
// and the host sources of both.
struct TWalk {
  TAutoNester* Nester = nullptr;
  TNestPartShape* Master = nullptr;
  TNestPartShape* Slave = nullptr;
  std::shared_ptr<INestPart> MasterSource, SlaveSource;
  TOneResult* Chosen = nullptr;
  std::int32_t ChosenIdx = -1;
  std::vector<std::unique_ptr<TNestedParts>> Placed;

  // Places copies of Shape on plate i (by hand, taking what the job laid off that plate first).
  void Put(std::int32_t i, TNestPartShape* Shape, const std::vector<TPoint2D>& At) {
    TNestPlate* plate = (*Nester->FPlates)[i];
    Placed.push_back(std::make_unique<TNestedParts>(true));
    for (const TPoint2D& t : At) {
      TNestedPart* q = Placed.back()->Add(std::make_unique<TNestedPart>(plate, Shape, t, 0.0));
      plate->AddNestedPart(q, false);
    }
  }
  void Copies(std::int32_t i, std::int32_t c) {
    Chosen->PlateCopyInfo.AddOrSetValue((*Nester->FPlates)[i], TCopyInfo(c, nullptr));
  }
  std::unique_ptr<TNestResult> Generate(std::int32_t* Last = nullptr) {
    auto r = std::make_unique<TNestResult>(nullptr);
    const std::int32_t last = Nester->GenerateNestResult(*Nester->FPlates, *r, ChosenIdx);
    if (Last != nullptr) *Last = last;
    return r;
  }
};

// A job of one square part (two host parts of it with the amounts given when Merged) on Plates
// spaces; Check gets the walk with every plate emptied and the chosen result without copies.
template <class F>
void WithWalk(std::int32_t MasterAmount, std::int32_t SlaveAmount, bool Merged, std::int32_t Plates, F Check,
              bool SameSpace = false) {
  TDispatchJob job;
  auto master = job.Part(10, 10, MasterAmount);
  std::shared_ptr<THostPart> slave;
  if (Merged) slave = job.Part(10, 10, SlaveAmount);
  for (std::int32_t i = 0; i < Plates; ++i) {
    if (SameSpace && i > 0)
      job.Spaces.push_back(job.Spaces.front());
    else
      job.Space(100, 100);
  }
  TAutoNestDispatcher d;
  bool ran = false;
  d.FOnJobDone = [&](TAutoNester& n) {
    TWalk w;
    w.Nester = &n;
    w.MasterSource = master->FSourceOverride;
    if (slave) w.SlaveSource = slave->FSourceOverride;
    for (TNestPartShape* s : *n.FInitialParts) {
      if (s->IsSlave())
        w.Slave = s;
      else
        w.Master = s;
    }
    ASSERT_NE(w.Master, nullptr);
    ASSERT_EQ(w.Slave != nullptr, Merged);
    if (Merged) {
      ASSERT_TRUE(w.Master->IsMaster());
    }
    std::vector<std::pair<TNestPlate*, std::vector<TNestedPart*>>> laid;
    for (TNestPlate* plate : *n.FPlates) {
      laid.emplace_back(plate, std::vector<TNestedPart*>());
      for (TNestedPart* q : plate->NestedParts()) laid.back().second.push_back(q);
      for (TNestedPart* q : laid.back().second) plate->RemoveNestedPart(q, false);
    }
    TResultManager& m = *n.GetNestManager();
    m.FResults.push_back(std::make_unique<TOneResult>());
    w.ChosenIdx = m.ResultCount() - 1;
    w.Chosen = m.Result(w.ChosenIdx);
    n.FCurrentBest = -1;
    Check(w);
    for (auto& p : w.Placed)
      for (TNestedPart* q : *p) q->Plate()->RemoveNestedPart(q, false);
    for (auto& [plate, parts] : laid)
      for (TNestedPart* q : parts) plate->AddNestedPart(q, false);
    m.FResults.pop_back();
    ran = true;
  };
  TNsParam p = JobParam();
  p.AngleStep = 90;
  job.Run(d, p);
  ASSERT_TRUE(ran);
}

std::vector<std::shared_ptr<INestPart>> Sources(const TNestedPlateResult& r) {
  std::vector<std::shared_ptr<INestPart>> s;
  for (const auto& q : r.NestedParts) s.push_back(q->FPart);
  return s;
}

TEST(ResultWalk, RepeatWithoutMergedPartsIsOneResultAndTheWalkSkipsItsPlates) {
  WithWalk(20, 0, false, 6, [](TWalk& w) {
    w.Put(0, w.Master, {TPoint2D(10, 10), TPoint2D(40, 10)});
    w.Copies(0, 3);
    w.Put(4, w.Master, {TPoint2D(10, 10)});
    std::int32_t last = -9;
    auto r = w.Generate(&last);
    ASSERT_EQ(r->Count(), 2);
    EXPECT_EQ((*r)[0]->Amount, 4);
    EXPECT_EQ((*r)[0]->NestedParts.size(), 2u);
    EXPECT_EQ((*r)[1]->Amount, 1);
    EXPECT_EQ((*r)[1]->NestedParts.size(), 1u);
    EXPECT_EQ(last, 4);
  });
}

TEST(ResultWalk, MasterRepeatsAsFarAsItsAmountAndTheSourcePlateGoesOnWithTheSlave) {
  // Master 5 copies, slave 3; the master twice on plate 0, whose layout repeats on 3 more plates.
  WithWalk(5, 3, true, 5, [](TWalk& w) {
    w.Put(0, w.Master, {TPoint2D(10, 10), TPoint2D(40, 10)});
    w.Copies(0, 3);
    std::int32_t last = -9;
    auto r = w.Generate(&last);
    ASSERT_EQ(r->Count(), 3);
    const auto M = w.MasterSource, S = w.SlaveSource;
    // min(4, 5 div 2) sheets of the master pair, then the source plate twice more, the master's
    // last copy and then the slave's copies filling it.
    EXPECT_EQ((*r)[0]->Amount, 2);
    EXPECT_EQ(Sources(*(*r)[0]), (std::vector<std::shared_ptr<INestPart>>{M, M}));
    EXPECT_EQ((*r)[1]->Amount, 1);
    EXPECT_EQ(Sources(*(*r)[1]), (std::vector<std::shared_ptr<INestPart>>{M, S}));
    EXPECT_EQ((*r)[2]->Amount, 1);
    EXPECT_EQ(Sources(*(*r)[2]), (std::vector<std::shared_ptr<INestPart>>{S, S}));
    // The reassigned copies lie where the source plate has them.
    EXPECT_NEAR((*r)[2]->NestedParts[1]->FTranslation.x, 40, 1e-6);
    EXPECT_NEAR((*r)[2]->NestedParts[1]->FTranslation.y, 10, 1e-6);
    EXPECT_EQ(last, 3);
    std::int32_t total = 0;
    for (const auto& p : *r) total += p->Amount * static_cast<std::int32_t>(p->NestedParts.size());
    EXPECT_EQ(total, 8);  // every copy of both host parts, none twice
  });
}

TEST(ResultWalk, IdenticalSinglePlatesAreJoinedOnlyWithMergedParts) {
  struct TCase {
    const char* Name;
    bool Merged;
    std::vector<std::int32_t> Amounts;
  };
  const TCase cases[] = {{"merged parts", true, {2}}, {"no merged parts", false, {1, 1}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WithWalk(
        4, 4, c.Merged, 2,
        [&](TWalk& w) {
          w.Put(0, w.Master, {TPoint2D(10, 10)});
          w.Put(1, w.Master, {TPoint2D(10, 10)});
          auto r = w.Generate();
          std::vector<std::int32_t> amounts;
          for (const auto& p : *r) amounts.push_back(p->Amount);
          EXPECT_EQ(amounts, c.Amounts);
        },
        true);
  }
}

TEST(ResultWalk, PresetCopiesStayWithTheirMaster) {
  WithWalk(1, 1, true, 1, [](TWalk& w) {
    w.Put(0, w.Master, {TPoint2D(10, 10), TPoint2D(40, 10), TPoint2D(70, 10)});
    // Two carried-over copies: they use up no amount and are never handed to the slave.
    (*w.Placed.back())[0]->SetContinueIdx(0);
    (*w.Placed.back())[1]->SetContinueIdx(1);
    auto r = w.Generate();
    ASSERT_EQ(r->Count(), 1);
    EXPECT_EQ(Sources(*(*r)[0]),
              (std::vector<std::shared_ptr<INestPart>>{w.MasterSource, w.MasterSource, w.MasterSource}));
    EXPECT_EQ((*r)[0]->NestedParts[0]->FContinueIdx, 0);
    EXPECT_EQ((*r)[0]->NestedParts[1]->FContinueIdx, 1);
  });
}

TEST(ResultWalk, MoreCopiesThanMasterAndSlavesHaveIsAnError) {
  WithWalk(1, 1, true, 1, [](TWalk& w) {
    w.Put(0, w.Master, {TPoint2D(10, 10), TPoint2D(40, 10), TPoint2D(70, 10)});
    try {
      w.Generate();
      FAIL() << "no error";
    } catch (const ENestError& e) {
      EXPECT_STREQ(e.what(), "Error For Master/Slave Dealing!");
    }
  });
}

}  // namespace
}  // namespace quorvan::test
