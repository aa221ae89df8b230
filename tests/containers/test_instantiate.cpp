// Every member of the containers compiles for the element types the package uses.
#include <cstdint>

#include "platform/rectpack/BCPSolution.h"
#include "containers/Collection.h"
#include "containers/Counter.h"
#include "containers/Dictionary.h"
#include "containers/Fifo.h"
#include "containers/GroupSet.h"
#include "containers/IDGenerator.h"
#include "containers/LinkedList.h"
#include "containers/MinHeap.h"
#include "containers/Nullable.h"
#include "containers/RTree.h"
#include "containers/TreeNode.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

// Stays an incomplete type here, so a container member that read a field of the item behind the
// pointer would not compile.
struct TInstantiateItem;

// An explicit instantiation compiles the ordinary members of the class even when nothing calls
// them. Plain use of a template would generate just the called ones and leave errors in the rest
// unnoticed.
template class TDictionary<std::int64_t, std::int32_t>;
template class TDictionary<TPoint2D, double>;
template class TTreeNode<int>;
template class TRTreeNode<TInstantiateItem*>;
template class TRTree<TInstantiateItem*>;
// An integer, a pointer and a record go through the same tree code, so it must not assume that
// items are pointers.
template class TRTree<int>;
template class TRTree<TPoint2D>;
template class TMinHeap<TPoint2D>;
template class TMinHeap<double>;
template class TGroup<TInstantiateItem*>;
template class TGroupSet<TInstantiateItem*>;
template class TGroupSet<TPoint2D>;
template class TCollection<std::int64_t>;
template class TCollection<TInstantiateItem*>;
template class TCounter<std::int64_t>;
template class TIDGenerator<std::int64_t>;
template class TLinkedList<TInstantiateItem*>;
template class TFifo<TInstantiateItem*>;
template class TThreadedLinkedQueue<std::int32_t>;
template struct TNullable<TRect2D>;
template struct TNullable<std::int64_t>;
template class TBCPSolution<TBCPPattern>;

}  // namespace quorvan
