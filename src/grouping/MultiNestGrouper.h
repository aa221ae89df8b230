// Hole-filling chains: rectangular parts that fit into other parts' first rectangular hole, and
// parts with such a hole that fit into a larger one, become THoleFilledBlock groups for the
// hole-filling thread.
//
// Contract of the unit:
// - Guests: shapes whose first polygon's outer loop is a rectangle and that are not locked; their
//   box is inflated by Gap. Hosts: shapes whose first polygon has at least two loops, whose holes
//   are not banned and whose first hole is a rectangle (box inflated by 0.0001). A guest fits a
//   host directly when the hole box holds the guest box by size (tolerance 1e-6), else, for an
//   unlocked host, turned by 90 degrees.
// - GenerateNestGroup appends one block per chain of 2 to NestingCount + 1 shapes (all two-shape
//   chains first, then the three-shape ones, ...; levels stop at the first empty one), the
//   outermost host first at the origin, each member inside the first hole of the one before with
//   Gap to the hole's lower-left corner. Then every group of Groups, those it held before too, is
//   normalised to its first member. NestingCount < 1 does nothing at all. Blocks use the document
//   of the first shape; Groups owns them.
// - GenerateNestGroupWithPriority does the same per priority class (ClassifyByPriority(true)),
//   class by class; a priority outside the classes raises ClassifyByPriority's ENestError before
//   anything is added.
// - No state; any thread. Placed parts register in the document under its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvan {

class TNestPartGroupList;
class TNestPartShapes;

class TMultiNestGrouper {
 public:
  // One chain under construction: shape indexes innermost first, each next one the host of the
  // one before; RotateList[k] says that shape k receives shape k − 1 turned by 90 degrees.
  class TNestGroup {
   public:
    std::vector<std::int32_t> GroupIdx;
    std::vector<bool> RotateList;

    std::unique_ptr<TNestGroup> Clone() const { return std::make_unique<TNestGroup>(*this); }
    void AddPart(std::int32_t Index, bool Rotated) {
      GroupIdx.push_back(Index);
      RotateList.push_back(Rotated);
    }
  };
  using TChains = std::vector<std::unique_ptr<TNestGroup>>;
  // Guest index → host indexes.
  using TContainMap = std::vector<std::vector<std::int32_t>>;

  static void GenerateNestGroup(const TNestPartShapes& Shapes, double Gap, std::int32_t NestingCount,
                                TNestPartGroupList& Groups);
  static void GenerateNestGroupWithPriority(const TNestPartShapes& Shapes, double Gap, std::int32_t NestingCount,
                                            TNestPartGroupList& Groups);
  // The chains one level longer: each chain extended by every direct host of its last shape, then
  // by every turned host, chain by chain.
  static TChains GenerateGroupSingle(const TChains& Chains, const TContainMap& DirectMap,
                                     const TContainMap& TurnedMap);
};

}  // namespace quorvan
