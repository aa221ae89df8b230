// The common-edge info model: one common-edge info is a stretch of pack positions (a translation
// added to a moving pack) along which one edge of the pack lies on one edge of something else;
// an info pack is an indexed list of them.
//
// Contract of the unit:
// - TAutoCoedgeInfo holds four integer points (model units × 100000): P0 the first point, P1 the
//   last one, P2 and P3 inner points (alignment positions where an end of the moving edge meets
//   an end of the other edge). Has[k] tells whether point k is present; Has[0] and Has[1] are set
//   for every info made here. OwnerId is the 64-bit id of the placed part that owns the other
//   edge, −1 when there is none.
// - NFPPath answers P0, then the present inner points by their distance from P0 (the nearer
//   first, P2 first on a tie), then P1: 2, 3 or 4 points. An info without P0 or P1 answers the
//   present points in the order P0, P2, P3, P1.
// - GetWholeLine answers the line P0 → P1 in model units (the integer points divided by 100000).
// - Negative negates every point (present or not); flags and owner stay.
// - AddLines of a line list makes one info per line: ends × 100000 rounded half to even, flags 0
//   and 1, owner −1. Lines whose rounded ends coincide make no info. The dictionary form makes
//   one info per line of every ring of every outline (the rings as straight lines, arcs within
//   0.001, GetLines(0.001)), owner the dictionary key, the placed parts in the dictionary's
//   order; AllClosed receives whether every ring of every outline is closed within 1e-6 (true
//   for an empty dictionary).
// - CoedgeError (0.001 model units) is the length tolerance of common edges of the whole package;
//   it is a constant, read everywhere and never written.
// All of it is plain values: no lock, safe on any thread for objects not shared while changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Line2D.h"

namespace quorvan {

// The length tolerance of common edges, model units.
inline constexpr double CoedgeError = 0.001;

struct TAutoCoedgeInfo {
  TIntPoint P0;
  TIntPoint P1;
  TIntPoint P2;
  TIntPoint P3;
  std::array<bool, 4> Has{false, false, false, false};
  std::int64_t OwnerId = -1;

  // No points, no flags, owner −1.
  static TAutoCoedgeInfo Default() { return {}; }
  // The line a → b (model units): ends × 100000 rounded half to even, flags 0 and 1.
  static TAutoCoedgeInfo FromLine(const TLine2D& Line, std::int64_t OwnerId = -1);

  bool HasFirstInner() const { return Has[2]; }
  bool HasSecondInner() const { return Has[3]; }
  TLine2D GetWholeLine() const;
  TPath NFPPath() const;
  void Negative();
};

class TAutoCoedgeInfoPack {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const TAutoCoedgeInfo& operator[](std::size_t i) const { return FItems[i]; }
  TAutoCoedgeInfo& operator[](std::size_t i) { return FItems[i]; }
  std::vector<TAutoCoedgeInfo>& Items() { return FItems; }
  const std::vector<TAutoCoedgeInfo>& Items() const { return FItems; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  void AddInfo(const TAutoCoedgeInfo& Info) { FItems.push_back(Info); }
  // Appends every info of Infos in its order (Infos may be this pack).
  void AddInfos(const TAutoCoedgeInfoPack& Infos);
  // Keeps the positions with x <= Limit.X and y >= Limit.Y (integer units): each info's stretch
  // P0 -> P1 is cut to that quarter plane (its ends rounded half to even), an inner point outside
  // it loses its flag, and an info with nothing inside is dropped. Order and owners stay.
  void CutByBottomRightLimit(const TIntPoint& Limit);
  void AddLines(const std::vector<TLine2D>& Lines);
  // The dictionary form: Outlines enumerates (owner id, shared outline) pairs in its own order
  // (the placed parts' outline dictionary of the engine); null outlines are skipped.
  template <class TOutlineDict>
  void AddLines(const TOutlineDict& Outlines, bool& AllClosed) {
    AllClosed = true;
    for (const auto& [id, outline] : Outlines) {
      if (!outline) continue;
      if (!outline->IsClosed(1e-6)) AllClosed = false;
      AddOutlineLines(*outline, id);
    }
  }
  // Appends the lines of every ring of every polygon (GetLines(0.001)) with the given owner.
  void AddOutlineLines(const TLABHPolygonList& Outline, std::int64_t OwnerId);
  void Delete(std::size_t i) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TAutoCoedgeInfo> FItems;
};

}  // namespace quorvan
