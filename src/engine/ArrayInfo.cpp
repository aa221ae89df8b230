/*
 * Stores computed lattices and array translations per part in nested dictionaries, and recognises
 * complete axis-parallel grids of points. In both caches a call takes the lock, picks the zero-gap
 * or the spaced dictionary, walks down the key levels to one item, and lets that item choose the
 * slot for the array kind. Writers create missing levels on the way; readers stop at the first one
 * missing. The grid test stands apart from the caches: it derives pitches from the points and then
 * checks that every cell is filled once.
 */
#include "engine/ArrayInfo.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/EngineUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// The item under part id and angle, created level by level when missing.
template <class TItem>
TItem& SingleItem(TSingleCacheDic<TItem>& dic, std::int64_t partId, std::int32_t angle) {
  // The caller must hold the cache's lock, since this may insert at two levels and returns a
  // reference into the dictionary. That reference is only good until the entry is removed or the
  // dictionary cleared.
  TAngleCacheDic<TItem>* angles = dic.GetValue(partId);
  if (!angles) {
    auto made = std::make_unique<TAngleCacheDic<TItem>>();
    // The raw pointer is taken before the move, because made is empty once ownership has passed to
    // the dictionary.
    angles = made.get();
    dic.Add(partId, std::move(made));
  }
  TItem* item = angles->GetValue(angle);
  if (!item) {
    auto made = std::make_unique<TItem>();
    item = made.get();
    angles->Add(angle, std::move(made));
  }
  return *item;
}

// Same scheme as SingleItem with one more level: the relative position of the second part lies
// between part id and angle, so one pair can hold separate items for each placement.
template <class TItem>
TItem& GroupItem(TGroupCacheDic<TItem>& dic, std::int64_t partId, const TIntPoint& transVec, std::int32_t angle) {
  using TTransDic = TOwnValueDic<TIntPoint, TAngleCacheDic<TItem>, TIntPointHash>;
  TTransDic* trans = dic.GetValue(partId);
  if (!trans) {
    auto made = std::make_unique<TTransDic>();
    trans = made.get();
    dic.Add(partId, std::move(made));
  }
  TAngleCacheDic<TItem>* angles = trans->GetValue(transVec);
  if (!angles) {
    auto made = std::make_unique<TAngleCacheDic<TItem>>();
    angles = made.get();
    trans->Add(transVec, std::move(made));
  }
  TItem* item = angles->GetValue(angle);
  if (!item) {
    auto made = std::make_unique<TItem>();
    item = made.get();
    angles->Add(angle, std::move(made));
  }
  return *item;
}

// The stored item, nullptr when some level is missing.
template <class TItem>
const TItem* FindSingle(const TSingleCacheDic<TItem>& dic, std::int64_t partId, std::int32_t angle) {
  const TAngleCacheDic<TItem>* angles = dic.GetValue(partId);
  return angles ? angles->GetValue(angle) : nullptr;
}

// Read-only counterpart of GroupItem: a miss at any level ends the search and leaves the
// dictionary unchanged, so lookups never fill it with empty entries.
template <class TItem>
const TItem* FindGroup(const TGroupCacheDic<TItem>& dic, std::int64_t partId, const TIntPoint& transVec,
                       std::int32_t angle) {
  const auto* trans = dic.GetValue(partId);
  if (!trans) return nullptr;
  const TAngleCacheDic<TItem>* angles = trans->GetValue(transVec);
  return angles ? angles->GetValue(angle) : nullptr;
}

// Comparison of doubles within a tolerance: equal when |a − b| <= tol.
bool SameWithin(double a, double b, double tol) { return std::fabs(a - b) <= tol; }
bool BelowWithin(double a, double b, double tol) { return a < b && !SameWithin(a, b, tol); }
bool AboveWithin(double a, double b, double tol) { return a > b && !SameWithin(a, b, tol); }

// Tolerance of the cell-index tests.
constexpr double CellIndexTol = 0.0001;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TArrayInfo

TArrayInfo TArrayInfo::Create(const TPoint2D& ArrayTrans1, const TPoint2D& ArrayTrans1B, const TPoint2D& ArrayTrans2,
                              const TPoint2D& ArrayTrans2B) {
  return TArrayInfo{ArrayTrans1, ArrayTrans1B, ArrayTrans2, ArrayTrans2B};
}

TArrayInfo TArrayInfo::Create(const TPoint2D& ArrayTrans1, const TPoint2D& ArrayTrans2) {
  return TArrayInfo{ArrayTrans1, ArrayTrans1, ArrayTrans2, ArrayTrans2};
}

TArrayInfo TArrayInfo::Rotate(double Radian, bool Fix) const {
  // Checked before the snapping step, so that a NaN or infinite angle cannot reach the grid
  // rounding or spread into all four vectors.
  if (!std::isfinite(Radian)) throw ENestError("[Error] TArrayInfo.Rotate: angle is not finite");
  const double r = Fix ? RadianStdFixAccuracy(Radian) : Radian;
  // Both alternates turn with their vectors; leaving them behind would break the relation between
  // neighbouring rows or columns of the lattice.
  return TArrayInfo{ArrayTrans1.Rotated(r), ArrayTrans1B.Rotated(r), ArrayTrans2.Rotated(r), ArrayTrans2B.Rotated(r)};
}

// Only the two main vectors count, not the alternates. The sign depends on their order: (10, 0)
// and (0, 5) give 50, swapped they give -50.
double TArrayInfo::CrossProduct() const { return ArrayTrans1.CrossMul(ArrayTrans2); }

int AlongAxis(const TArrayInfo& Info) { return AlongAxis(Info.ArrayTrans1); }

// ---------------------------------------------------------------------------------------------
// Cache items

bool TArrayInfoCacheItem::GetCache(std::int32_t Type_, TArrayInfo& Info) const {
  // The copy happens before validity is known to the caller, so Info may be overwritten even when
  // the answer is false. Callers must not rely on its earlier content after a failed lookup.
  switch (Type_) {
    case 1:
      Info = XArrayInfo;
      return XValid;
    case 2:
      Info = YArrayInfo;
      return YValid;
    case 3:
      Info = XYArrayInfo;
      return XYValid;
    default:
      Info = ArrayInfo;
      return Valid;
  }
}

// Value and flag are written together, and no path here resets a flag; a slot becomes invalid
// again only when its whole item is dropped.
void TArrayInfoCacheItem::SetCache(std::int32_t Type_, const TArrayInfo& Info) {
  switch (Type_) {
    case 1:
      XArrayInfo = Info;
      XValid = true;
      break;
    case 2:
      YArrayInfo = Info;
      YValid = true;
      break;
    case 3:
      XYArrayInfo = Info;
      XYValid = true;
      break;
    default:
      ArrayInfo = Info;
      Valid = true;
      break;
  }
}

// There is no XY slot here, so kind 3 reads the plain slot, unlike in TArrayInfoCacheItem.
bool TArrayTransCacheItem::GetCache(std::int32_t Type_, TPoint2D& Trans) const {
  switch (Type_) {
    case 1:
      Trans = XArrayTrans;
      return XValid;
    case 2:
      Trans = YArrayTrans;
      return YValid;
    default:
      Trans = ArrayTrans;
      return Valid;
  }
}

// Kinds 0 and 3 share the plain slot: a translation stored under 3 replaces one stored under 0,
// and a later read under either kind returns the newer one.
void TArrayTransCacheItem::SetCache(std::int32_t Type_, const TPoint2D& Trans) {
  switch (Type_) {
    case 1:
      XArrayTrans = Trans;
      XValid = true;
      break;
    case 2:
      YArrayTrans = Trans;
      YValid = true;
      break;
    default:
      ArrayTrans = Trans;
      Valid = true;
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// TArrayInfoCache

void TArrayInfoCache::AddOrRenew(std::int64_t PartID, std::int32_t Angle, bool IsZeroGap, std::int32_t Type_,
                                 const TArrayInfo& ArrayInfo) {
  // The guard must outlive the whole statement: it covers the creation of the levels as well as
  // the write to the slot, so no reader sees a half-built path.
  TCSGuard guard(FArrayInfoDicCS);
  SingleItem(IsZeroGap ? F0GapSingleArrayInfoDic : FSingleArrayInfoDic, PartID, Angle).SetCache(Type_, ArrayInfo);
}

void TArrayInfoCache::AddOrRenew(std::int64_t PartID, const TIntPoint& TransVec, std::int32_t Angle, bool IsZeroGap,
                                 std::int32_t Type_, const TArrayInfo& ArrayInfo) {
  TCSGuard guard(FArrayInfoDicCS);
  GroupItem(IsZeroGap ? F0GapGroupArrayInfosDic : FGroupArrayInfosDic, PartID, TransVec, Angle)
      .SetCache(Type_, ArrayInfo);
}

bool TArrayInfoCache::TryGetValue(std::int64_t PartID, std::int32_t Angle, bool IsZeroGap, std::int32_t Type_,
                                  TArrayInfo& ArrayInfo) const {
  TCSGuard guard(FArrayInfoDicCS);
  // The item pointer is used only while the guard is held. GetCache copies the value out, so the
  // caller keeps nothing that a later Remove or Clear could invalidate.
  const TArrayInfoCacheItem* item =
      FindSingle(IsZeroGap ? F0GapSingleArrayInfoDic : FSingleArrayInfoDic, PartID, Angle);
  return item ? item->GetCache(Type_, ArrayInfo) : false;
}

bool TArrayInfoCache::TryGetValue(std::int64_t PartID, const TIntPoint& TransVec, std::int32_t Angle, bool IsZeroGap,
                                  std::int32_t Type_, TArrayInfo& ArrayInfo) const {
  TCSGuard guard(FArrayInfoDicCS);
  const TArrayInfoCacheItem* item =
      FindGroup(IsZeroGap ? F0GapGroupArrayInfosDic : FGroupArrayInfosDic, PartID, TransVec, Angle);
  return item ? item->GetCache(Type_, ArrayInfo) : false;
}

void TArrayInfoCache::Remove(std::int64_t PartID) {
  // One lock spans all four removals, so no other thread can find the part gone from one
  // dictionary but still present in another.
  TCSGuard guard(FArrayInfoDicCS);
  FSingleArrayInfoDic.Remove(PartID);
  F0GapSingleArrayInfoDic.Remove(PartID);
  FGroupArrayInfosDic.Remove(PartID);
  F0GapGroupArrayInfosDic.Remove(PartID);
}

void TArrayInfoCache::Clear(bool WithZeroGap) {
  TCSGuard guard(FArrayInfoDicCS);
  FSingleArrayInfoDic.Clear();
  FGroupArrayInfosDic.Clear();
  // The zero-gap entries outlive Clear(false), so a caller whose part shapes have changed needs
  // Clear(true) or Remove to get rid of them.
  if (WithZeroGap) {
    F0GapSingleArrayInfoDic.Clear();
    F0GapGroupArrayInfosDic.Clear();
  }
}

// ---------------------------------------------------------------------------------------------
// TArrayTransCache

void TArrayTransCache::AddOrRenew(std::int64_t PartId, std::int32_t Angle, bool IsZeroGap, std::int32_t Type_,
                                  const TPoint2D& ArrayTrans) {
  // This lock is separate from the one in TArrayInfoCache, so updating both caches for a part is
  // not one atomic step.
  TCSGuard guard(FArrayTransDicCS);
  SingleItem(IsZeroGap ? F0GapSingleArrayTransDic : FSingleArrayTransDic, PartId, Angle).SetCache(Type_, ArrayTrans);
}

void TArrayTransCache::AddOrRenew(std::int64_t PartId, const TIntPoint& TransVec, std::int32_t Angle, bool IsZeroGap,
                                  std::int32_t Type_, const TPoint2D& ArrayTrans) {
  TCSGuard guard(FArrayTransDicCS);
  GroupItem(IsZeroGap ? F0GapGroupArrayTransDic : FGroupArrayTransDic, PartId, TransVec, Angle)
      .SetCache(Type_, ArrayTrans);
}

bool TArrayTransCache::TryGetValue(std::int64_t PartId, std::int32_t Angle, bool IsZeroGap, std::int32_t Type_,
                                   TPoint2D& ArrayTrans) const {
  TCSGuard guard(FArrayTransDicCS);
  const TArrayTransCacheItem* item =
      FindSingle(IsZeroGap ? F0GapSingleArrayTransDic : FSingleArrayTransDic, PartId, Angle);
  return item ? item->GetCache(Type_, ArrayTrans) : false;
}

bool TArrayTransCache::TryGetValue(std::int64_t PartId, const TIntPoint& TransVec, std::int32_t Angle, bool IsZeroGap,
                                   std::int32_t Type_, TPoint2D& ArrayTrans) const {
  TCSGuard guard(FArrayTransDicCS);
  const TArrayTransCacheItem* item =
      FindGroup(IsZeroGap ? F0GapGroupArrayTransDic : FGroupArrayTransDic, PartId, TransVec, Angle);
  return item ? item->GetCache(Type_, ArrayTrans) : false;
}

// Drops translations only; lattices of the same part in a TArrayInfoCache need their own Remove
// call.
void TArrayTransCache::Remove(std::int64_t PartId) {
  TCSGuard guard(FArrayTransDicCS);
  FSingleArrayTransDic.Remove(PartId);
  F0GapSingleArrayTransDic.Remove(PartId);
  FGroupArrayTransDic.Remove(PartId);
  F0GapGroupArrayTransDic.Remove(PartId);
}

void TArrayTransCache::Clear(bool WithZeroGap) {
  TCSGuard guard(FArrayTransDicCS);
  FSingleArrayTransDic.Clear();
  FGroupArrayTransDic.Clear();
  if (WithZeroGap) {
    F0GapSingleArrayTransDic.Clear();
    F0GapGroupArrayTransDic.Clear();
  }
}

// ---------------------------------------------------------------------------------------------
// TArrayUtils

bool TArrayUtils::IsXYArray(const TVPoint2DList& Ps, double Tol) {
  // Runs the full test and throws the lattice away, so both forms always agree.
  TArrayInfo discarded;
  return IsXYArray(Ps, Tol, discarded);
}

bool TArrayUtils::IsXYArray(const TVPoint2DList& Ps, double Tol, TArrayInfo& ArrayInfo) {
  // Arguments are validated before the size check, so a bad tolerance or point raises even for a
  // list that is too short to form a grid.
  if (!std::isfinite(Tol) || Tol < 0.0) throw ENestError("[Error] TArrayUtils.IsXYArray: invalid tolerance");
  for (const TPoint2D& p : Ps) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      throw ENestError("[Error] TArrayUtils.IsXYArray: point is not finite");
  }
  if (Ps.size() < 2) return false;

  // Extents, the smallest x value right of the leftmost column (cx) and the largest y value below
  // the top row (cy).
  double xmin = Ps[0].x, xmax = Ps[0].x, ymin = Ps[0].y, ymax = Ps[0].y;
  // These values mean something only once their flag is set; 0.0 is a legal coordinate and cannot
  // serve as a marker.
  double cx = 0.0, cy = 0.0;
  bool hasCx = false, hasCy = false;
  for (std::size_t k = 1; k < Ps.size(); ++k) {
    const double x = Ps[k].x, y = Ps[k].y;
    // Takes x if it lies off the current leftmost column and is nearer to it than cx, or if it is
    // a new minimum. In the latter case fmax keeps the old minimum, which becomes the second
    // column. For x values 5, 0, 10: at 0, cx becomes 5 and xmin then drops to 0; 10 changes
    // nothing, so the pitch is 5.
    if (!SameWithin(x, xmin, Tol) && !(hasCx && !BelowWithin(x, cx, Tol))) {
      cx = std::fmax(x, xmin);
      hasCx = true;
    }
    if (!SameWithin(y, ymax, Tol) && !(hasCy && !AboveWithin(y, cy, Tol))) {
      cy = std::fmin(y, ymax);
      hasCy = true;
    }
    // The extents must be updated after the cx and cy steps, which need the minimum and maximum
    // from before this point.
    xmin = std::fmin(xmin, x);
    xmax = std::fmax(xmax, x);
    ymax = std::fmax(ymax, y);
    ymin = std::fmin(ymin, y);
  }

  // Pitches and grid size.
  const double sx = hasCx ? cx - xmin : 0.0;
  const double sy = hasCy ? ymax - cy : 0.0;
  // Without a second column the ratio is set to 1, so the grid is taken to have two columns that
  // the points cannot fill. Three points in one row give 3 columns and 2 rows, 6 cells against 3
  // points, and fail below.
  const double nx = sx != 0.0 ? (xmax - xmin) / sx : 1.0;
  const double ny = sy != 0.0 ? (ymax - ymin) / sy : 1.0;
  // A tiny pitch or a huge extent can overflow the division; the rounding and the later casts to
  // size_t need finite values.
  if (!std::isfinite(nx) || !std::isfinite(ny)) return false;
  const double c = RoundEven(nx), r = RoundEven(ny);
  // The extent must be a whole number of pitches. Columns at 0, 10 and 25 give 25 / 10 = 2.5 and
  // are refused here.
  if (std::fabs(nx - c) >= CellIndexTol || std::fabs(ny - r) >= CellIndexTol) return false;
  // The product in doubles: a huge grid can never match the point count.
  if ((c + 1.0) * (r + 1.0) != static_cast<double>(Ps.size())) return false;

  // Every point on a cell of its own.
  const std::size_t cols = static_cast<std::size_t>(c) + 1, rows = static_cast<std::size_t>(r) + 1;
  // The count test above has made the number of cells equal to the number of points, so this
  // allocation is bounded by the input size.
  std::vector<bool> marked(cols * rows, false);
  for (const TPoint2D& p : Ps) {
    const double fx = sx != 0.0 ? (p.x - xmin) / sx : 0.0;
    // Rows are counted downward from the top. Without a second row all points are put in row 1,
    // leaving row 0 empty, so a single row whose points are all doubled passes the count test but
    // still fails on a repeated cell.
    const double fy = sy != 0.0 ? (ymax - p.y) / sy : 1.0;
    const double i = RoundEven(fx), j = RoundEven(fy);
    // Catches uneven inner spacing that the extents hide: columns at 0, 10, 25 and 30 give a whole
    // 3 pitches, but 25 falls at index 2.5.
    if (std::fabs(fx - i) >= CellIndexTol || std::fabs(fy - j) >= CellIndexTol) return false;
    if (i < 0.0 || j < 0.0 || i > c || j > r) return false;
    // Row-major index. With 3 columns at pitch 10 and 2 rows at pitch 5, the point at x 20 on the
    // lower row has i = 2 and j = 1, hence cell 1 * 3 + 2 = 5, the last of 6.
    const std::size_t cell = static_cast<std::size_t>(j) * cols + static_cast<std::size_t>(i);
    // With as many points as cells, a repeated cell means another one is empty. Refusing repeats
    // is therefore enough to prove that every cell is filled.
    if (marked[cell]) return false;
    marked[cell] = true;
  }

  // Reached only after all points pass, which keeps the output untouched on failure. Both pitches
  // are positive, so the row vector points up although rows were counted from the top.
  ArrayInfo = TArrayInfo::Create(TPoint2D(sx, 0.0), TPoint2D(0.0, sy));
  return true;
}

}  // namespace quorvan
