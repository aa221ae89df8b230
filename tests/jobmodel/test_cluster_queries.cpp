// The queries of a group cluster: the shape it serves, its rectangle-like group, its special groups
// and the reset of the nest status of its main groups.
#include <gtest/gtest.h>

#include <memory>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/PlateTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A group whose shape class a test sets.
template <class TBase>
class TClassed : public TBase {
 public:
  // The base depends on the template parameter, so its field is found only through this->.
  TClassed(TNestDocument* doc, std::uint8_t feature) : TBase(doc, 0.0) { this->FShapeFeature = feature; }
};

// The order of the members matters: the parts are built on Job.Doc, so Job comes before them and
// is destroyed after them, and Scope encloses everything.
struct TQueryFixture {
  TJobModelScope Scope;
  TJobFixture Job;
  std::unique_ptr<TNestPart> A = RectPart(Job.Doc, 4, 2, 20);
  std::unique_ptr<TNestPart> B = RectPart(Job.Doc, 6, 3, 20);

  // A pair of copies of the part side by side.
  std::unique_ptr<TFreeRotGroup> Pair(TNestPart* p) {
    // The second copy is shifted by 10 in x, more than the widths 4 and 6, so the two do not
    // overlap. The group works on the caller's part, which has to outlive it.
    return std::make_unique<TFreeRotGroup>(p, p, 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  }
};

TEST(ClusterQueries, GetPartIsTheFirstShapeOfTheFirstFilledMainGroup) {
  struct TCase {
    const char* Name;
    int Regular;  // 0 none, 1 without members, 2 a pair of A
    bool BestArray;  // a pair of B
    int Want;        // 0 none, 1 A, 2 B
  };
  const TCase cases[] = {
      {"the regular group's", 2, true, 1},
      {"an empty regular group gives way to the best array", 1, true, 2},
      {"the best array alone", 0, true, 2},
      {"an empty regular group alone", 1, false, 0},
      {"nothing", 0, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Declared before the cluster, so the groups are gone before the parts they refer to.
    TQueryFixture f;
    TGroupCluster cluster;
    // A group without members is not the same as an empty slot: GetPart has to look for members
    // and not stop at the first group it finds.
    if (c.Regular == 1) cluster.RegularGroups().Add(std::make_unique<TNestPartGroup>(&f.Job.Doc, 0.0));
    if (c.Regular == 2) cluster.RegularGroups().Add(f.Pair(f.A.get()));
    if (c.BestArray) cluster.SetBestArrayGroup(f.Pair(f.B.get()));
    // Indexed by Want, so the expected shape is compared by address: A and B cannot be mixed up.
    TNestPartShape* want[] = {nullptr, f.A.get(), f.B.get()};
    EXPECT_EQ(cluster.GetPart(), want[c.Want]);
  }
}

TEST(ClusterQueries, GetRectGroupTakesTheFirstRectangleLikeMainGroup) {
  struct TCase {
    const char* Name;
    int Regular, BestArray, MinMabb;  // shape class; 0: slot empty
    int Want;                         // 0 none, 1 regular, 2 best array, 3 minimum MABB
  };
  // Class 2 is the one that counts as rectangle-like; 3, 4 and 5 are passed over. In the third row
  // the regular group (3) and the best array (4) are skipped and the last slot (2) is returned.
  const TCase cases[] = {
      {"the regular group first", 2, 2, 2, 1},
      {"a regular group of another class is skipped", 3, 2, 2, 2},
      {"down to the minimum-MABB group", 3, 4, 2, 3},
      {"none rectangle-like", 3, 4, 5, 0},
      {"empty slots", 0, 0, 2, 3},
  };
  TJobModelScope scope;
  TJobFixture job;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupCluster cluster;
    if (c.Regular != 0)
      cluster.RegularGroups().Add(std::make_unique<TClassed<TNestPartGroup>>(&job.Doc, c.Regular));
    if (c.BestArray != 0) cluster.SetBestArrayGroup(std::make_unique<TClassed<TFreeRotGroup>>(&job.Doc, c.BestArray));
    if (c.MinMabb != 0) cluster.SetMinMabbGroup(std::make_unique<TClassed<TFreeRotGroup>>(&job.Doc, c.MinMabb));
    // Filled only after the groups are in place, since the pointers are read from the cluster.
    // Entry 0 stands for no match.
    TNestPartGroup* want[] = {nullptr, cluster.FirstRegularGroup(), cluster.BestArrayGroup(), cluster.MinMabbGroup()};
    EXPECT_EQ(cluster.GetRectGroup(), want[c.Want]);
  }
}

TEST(ClusterQueries, SpecialGroupsByTypeAndEigenValue) {
  TJobModelScope scope;
  TJobFixture job;
  TGroupCluster cluster;
  TSpecialGroup* made[3];
  const std::pair<std::uint8_t, double> kinds[] = {{3, 1.5}, {5, 2.0}, {5, 2.0}};
  for (int i = 0; i < 3; ++i) {
    auto g = std::make_unique<TSpecialGroup>(&job.Doc, 0.0);
    g->FGroupType = kinds[i].first;
    g->FEigenValue = kinds[i].second;
    // Kept before the move, so the expected results can be compared by address.
    made[i] = g.get();
    cluster.SpecialGroups().Add(std::move(g));
  }
  struct TCase {
    std::uint8_t Type;
    double Eigen;
    TSpecialGroup* Want;
  };
  // The type must match exactly, while the eigenvalue has a small tolerance: 5e-7 off is still
  // found and 2e-6 off is not.
  const TCase cases[] = {
      {3, 1.5, made[0]},        {3, 1.5 + 5e-7, made[0]}, {3, 1.5 + 2e-6, nullptr},
      {5, 2.0, made[1]},  // the first of two alike
      {4, 1.5, nullptr},
  };
  // The cast makes the type print as a number; a std::uint8_t would be written as a character.
  for (const TCase& c : cases) EXPECT_EQ(cluster.GetSpecialGroup(c.Type, c.Eigen), c.Want) << int(c.Type) << " " << c.Eigen;
  // SpecIndex goes by the type alone and gives the first match: type 5 stands at 1 and 2, so the
  // answer is 1. An absent type gives -1.
  EXPECT_EQ(cluster.SpecIndex(5), 1);
  EXPECT_EQ(cluster.SpecIndex(4), -1);
}

TEST(ClusterQueries, ResetNestStatusTouchesOnlyTheMainGroups) {
  TJobModelScope scope;
  TJobFixture job;
  TGroupCluster cluster;
  // Two regular groups, so that a reset of only the first one would be noticed.
  for (int i = 0; i < 2; ++i) cluster.RegularGroups().Add(std::make_unique<TNestPartGroup>(&job.Doc, 0.0));
  cluster.SetBestArrayGroup(std::make_unique<TFreeRotGroup>(&job.Doc, 0.0));
  cluster.SetMinMabbGroup(std::make_unique<TFreeRotGroup>(&job.Doc, 0.0));
  cluster.SetEquivalent(std::make_unique<TNestPartGroup>(&job.Doc, 0.0));
  auto special = std::make_unique<TSpecialGroup>(&job.Doc, 0.0);
  TSpecialGroup* sp = special.get();
  cluster.SpecialGroups().Add(std::move(special));
  TNestPartGroup* main[] = {cluster.RegularGroups()[0], cluster.RegularGroups()[1], cluster.BestArrayGroup(),
                            cluster.MinMabbGroup()};
  // Every group starts from 4, so one that was reset to -1 can be told from one that was left
  // alone.
  for (TNestPartGroup* g : main) g->SetNestStatus(4);
  cluster.EquivalentGroup()->SetNestStatus(4);
  sp->SetNestStatus(4);
  cluster.ResetNestStatus();
  for (TNestPartGroup* g : main) EXPECT_EQ(g->NestStatus(), -1);
  // The equivalent and the special groups are no main groups and keep their 4.
  EXPECT_EQ(cluster.EquivalentGroup()->NestStatus(), 4);
  EXPECT_EQ(sp->NestStatus(), 4);
}

}  // namespace
