// Part groups: rigid arrangements of two or more placed parts that the nesters handle as one part
// shape.
//
// Contract of the unit (as far as it is built here):
// - TNestPartGroup is the base class of every group kind. It is declared here so that the placed
//   parts and plates can tell groups from single parts; its members, amounts, outlines and packs
//   come with the group kinds, so the class is still abstract (the amount operations of the part
//   shape are not overridden yet).
// - The constructor makes a part shape on the document with the group's spacing.
#pragma once

#include "jobmodel/PartShape.h"

namespace quorvan {

class TNestPartGroup : public TNestPartShape {
 public:
  TNestPartGroup(TNestDocument* NestDocument, double Gap);
  ~TNestPartGroup() override = default;
};

}  // namespace quorvan
