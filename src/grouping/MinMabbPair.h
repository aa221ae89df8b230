// The choice step of the finite-lattice search of a two-member group (the search itself is
// TPartGrouper::CalcFiniteEquivalentGroup, MinMabbPair.cpp).
//
// Contract of the unit: ChooseFiniteLattice pops candidate lattices (keyed by their cell area)
// from the heap, smallest first, against the group's unbounded array A with r = |cell of A| ×
// 1.0001: the first lattice below r whose first vector is not as long as A's (within 0.001) is
// taken, a strict improvement when its cell is below 0.98 × r; a lattice above 1.01 × r, or an
// empty heap, ends the choice without one. The heap is emptied as far as the choice reads it.
#pragma once

#include "containers/MinHeap.h"
#include "engine/ArrayInfo.h"

namespace quorvan {

struct TFiniteLatticeChoice {
  bool Taken = false;
  bool Strict = false;
  TArrayInfo Lattice;
};

TFiniteLatticeChoice ChooseFiniteLattice(TMinHeap<TArrayInfo>& Heap, const TArrayInfo& A);

}  // namespace quorvan
