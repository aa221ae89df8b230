#include "platform/nfp/NFPPieces.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/geometry/SimpleRing.h"
#include "platform/nfp/CoverRaster.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NFPConvolution.h"
#include "platform/nfp/NFPGeometry.h"
#include "platform/nfp/NFPParallel.h"

namespace quorvan {

namespace {

inline int Sign(TWideInt v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Passes through the direction (1, 0) when turning counter-clockwise from e1 to e2 (a turn of
// less than a half turn): a convex ring's edges pass it exactly once.
inline int Pass(const TIntPoint& e1, const TIntPoint& e2) {
  const bool before = e1.Y < 0 || (e1.Y == 0 && e1.X < 0);
  const bool after = e2.Y > 0 || (e2.Y == 0 && e2.X > 0);
  return before && after ? 1 : 0;
}

// p lies in the closed triangle a, b, c (counter-clockwise or flat).
inline bool InClosedTriangle(const TIntPoint& p, const TIntPoint& a, const TIntPoint& b, const TIntPoint& c) {
  return NfpCross(NfpSub(b, a), NfpSub(p, a)) >= 0 && NfpCross(NfpSub(c, b), NfpSub(p, b)) >= 0 &&
         NfpCross(NfpSub(a, c), NfpSub(p, c)) >= 0;
}

class TDecomposer {
 public:
  explicit TDecomposer(const TPath& ring) : P(ring), n(ring.size()), Prev(n), Next(n), Alive(n, 1), TurnS(n) {
    for (std::size_t i = 0; i < n; ++i) {
      Prev[i] = static_cast<std::uint32_t>((i + n - 1) % n);
      Next[i] = static_cast<std::uint32_t>((i + 1) % n);
    }
    for (std::size_t i = 0; i < n; ++i) {
      TurnS[i] = static_cast<std::int8_t>(Turn(static_cast<std::uint32_t>(i)));
      if (TurnS[i] < 0) Reflex.push_back(static_cast<std::uint32_t>(i));
    }
    AliveCount = n;
    // A generous bound on the work of the vertex tests, so that a ring that defeats the greedy cut
    // goes back to the convolution instead of taking long.
    Budget = 64 * n * (Reflex.size() + 1) + 100000;
  }

  bool Run(TPaths& pieces) {
    while (AliveCount > 3) {
      NfpCheckStop();
      Reflex.erase(std::remove_if(Reflex.begin(), Reflex.end(),
                                  [&](std::uint32_t r) { return !Alive[r] || TurnS[r] >= 0; }),
                   Reflex.end());
      if (Reflex.empty()) break;
      bool progress = false;
      for (std::size_t k = 0; k < Reflex.size() && AliveCount > 3; ++k) {
        const std::uint32_t r = Reflex[k];
        while (Alive[r] && TurnS[r] < 0 && AliveCount > 3 && Cut(r, pieces)) progress = true;
        if (Budget == 0) return false;
      }
      if (progress) continue;
      // No piece starts at a turning-right vertex: an ear somewhere (every simple ring has one).
      for (std::uint32_t v = 0; v < n && !progress; ++v)
        if (Alive[v] && Cut(v, pieces)) progress = true;
      if (!progress || Budget == 0) return false;
    }
    if (AliveCount >= 3) {
      TPath rest;
      std::uint32_t start = 0;
      while (!Alive[start]) ++start;
      std::uint32_t v = start;
      do {
        rest.push_back(P[v]);
        v = Next[v];
      } while (v != start);
      if (!NfpIsConvexCCW(rest)) return false;
      pieces.push_back(std::move(rest));
    }
    return true;
  }

 private:
  int Turn(std::uint32_t i) const {
    return Sign(NfpCross(NfpSub(P[i], P[Prev[i]]), NfpSub(P[Next[i]], P[i])));
  }

  void Remove(std::uint32_t i) {
    Alive[i] = 0;
    Next[Prev[i]] = Next[i];
    Prev[Next[i]] = Prev[i];
    --AliveCount;
  }

  // Drops a vertex that no longer turns (straight or a spike), and so on around it.
  void Settle(std::uint32_t i) {
    std::vector<std::uint32_t> work{i};
    while (!work.empty() && AliveCount > 3) {
      const std::uint32_t v = work.back();
      work.pop_back();
      if (!Alive[v]) continue;
      TurnS[v] = static_cast<std::int8_t>(Turn(v));
      if (TurnS[v] != 0) continue;
      const std::uint32_t a = Prev[v], b = Next[v];
      Remove(v);
      work.push_back(a);
      work.push_back(b);
    }
  }

  // No turning-right vertex other than those of the chain lies in the closed triangle a, b, c.
  bool TriangleEmpty(const TIntPoint& a, const TIntPoint& b, const TIntPoint& c, std::uint32_t first,
                     std::uint32_t last) {
    const TCInt x1 = std::min({a.X, b.X, c.X}), x2 = std::max({a.X, b.X, c.X});
    const TCInt y1 = std::min({a.Y, b.Y, c.Y}), y2 = std::max({a.Y, b.Y, c.Y});
    Budget = Budget > Reflex.size() ? Budget - Reflex.size() : 0;
    for (const std::uint32_t r : Reflex) {
      if (!Alive[r] || TurnS[r] >= 0 || r == first || r == last) continue;
      const TIntPoint& p = P[r];
      if (p.X < x1 || p.X > x2 || p.Y < y1 || p.Y > y2) continue;
      if (InClosedTriangle(p, a, b, c)) return false;
    }
    return true;
  }

  // Takes off the longest convex piece whose chain starts at c0 and runs forward over
  // turning-left vertices; false when there is none of three or more vertices.
  bool Cut(std::uint32_t c0, TPaths& pieces) {
    const std::uint32_t c1 = Next[c0];
    if (TurnS[c1] <= 0) return false;
    const TIntPoint e0 = NfpSub(P[c1], P[c0]);
    int laps = 0;                  // passes of the chain's own turns
    std::uint32_t prev = c1;       // c(k-1)
    std::uint32_t best = c0;       // last valid end
    TIntPoint ePrev = e0;          // edge c(k-2) -> c(k-1)
    for (std::uint32_t ck = Next[c1]; ck != c0;) {
      const TIntPoint e = NfpSub(P[ck], P[prev]);  // edge c(k-1) -> ck
      const int chainLaps = laps + Pass(ePrev, e);
      const TIntPoint chord = NfpSub(P[c0], P[ck]);
      const TWideInt atEnd = NfpCross(e, chord), atStart = NfpCross(chord, e0);
      const bool endsTurnLeft = atEnd > 0 || (atEnd == 0 && NfpDot(e, chord) > 0);
      const bool startTurnsLeft = atStart > 0 || (atStart == 0 && NfpDot(chord, e0) > 0);
      if (!endsTurnLeft || !startTurnsLeft) break;
      if (chainLaps + Pass(e, chord) + Pass(chord, e0) != 1) break;
      if (!TriangleEmpty(P[c0], P[prev], P[ck], c0, ck)) break;
      best = ck;
      if (TurnS[ck] <= 0) break;  // the chain may run on only over turning-left vertices
      laps = chainLaps;
      ePrev = e;
      prev = ck;
      ck = Next[ck];
    }
    if (best == c0) return false;
    TPath piece;
    for (std::uint32_t v = c0;; v = Next[v]) {
      piece.push_back(P[v]);
      if (v == best) break;
    }
    for (std::uint32_t v = Next[c0]; v != best;) {
      const std::uint32_t w = Next[v];
      Remove(v);
      v = w;
    }
    NfpCleanRing(piece);  // a straight end makes a straight vertex
    pieces.push_back(std::move(piece));
    Settle(c0);
    Settle(best);
    return true;
  }

  const TPath& P;
  const std::size_t n;
  std::vector<std::uint32_t> Prev, Next;
  std::vector<char> Alive;
  std::vector<std::int8_t> TurnS;
  std::vector<std::uint32_t> Reflex;
  std::size_t AliveCount = 0;
  std::size_t Budget = 0;
};

TPaths UnionOf(const TPaths& paths) {
  ClipperLib::Clipper c;
  c.AddPaths(paths, ClipperLib::ptSubject, true);
  TPaths out;
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

// Position of a point on a Z-order curve over a 2^21 grid of the box.
std::uint64_t ZOrder(std::uint32_t x, std::uint32_t y) {
  auto spread = [](std::uint64_t v) {
    v &= 0x1fffff;
    v = (v | v << 32) & 0x1f00000000ffffULL;
    v = (v | v << 16) & 0x1f0000ff0000ffULL;
    v = (v | v << 8) & 0x100f00f00f00f00fULL;
    v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
    v = (v | v << 2) & 0x1249249249249249ULL;
    return v;
  };
  return spread(x) | spread(y) << 1;
}

struct TPathHash {
  std::uint64_t operator()(const TPath& p) const {
    std::uint64_t h = 1469598103934665603ULL;
    for (const TIntPoint& q : p) {
      h = (h ^ static_cast<std::uint64_t>(q.X)) * 1099511628211ULL;
      h = (h ^ static_cast<std::uint64_t>(q.Y)) * 1099511628211ULL;
    }
    return h;
  }
};

constexpr std::size_t FirstBatch = 32;  // sums per Clipper call
constexpr std::size_t LaterBatch = 4;   // batch results per Clipper call after that

// A step of independent calls goes to helper threads (NFPParallel.h) when it handles at least
// this many edges or pairs: below it the threads cost more than they save.
constexpr std::size_t ParallelMinWork = 16384;

void ForEachCall(std::size_t Calls, std::size_t Work, const std::function<void(std::size_t)>& Call) {
  if (Calls >= 2 && Work >= ParallelMinWork) {
    NfpParallelFor(Calls, Call);
  } else {
    for (std::size_t c = 0; c < Calls; ++c) Call(c);
  }
}

std::size_t EdgesOf(const TPaths& paths) {
  std::size_t n = 0;
  for (const TPath& p : paths) n += p.size();
  return n;
}

// Unites regions in the order of a Z-order curve over the centres of their boxes: FirstSize
// regions per Clipper call, then the results LaterBatch at a time, so that each call unites
// neighbours only. The first group, when given, joins the later stage as it is. The calls of one
// stage are independent and may run on helper threads: the calls and their inputs are the same
// whichever thread runs them, so the answer is too.
TPaths UniteByNeighbours(std::vector<TPath>& regions, const std::vector<TNfpBox>& boxes,
                         const std::vector<std::uint32_t>& which, std::size_t FirstSize, TPaths first) {
  TNfpBox all = boxes[which[0]];
  for (const std::uint32_t i : which) {
    const TNfpBox& q = boxes[i];
    all.MinX = std::min(all.MinX, q.MinX);
    all.MinY = std::min(all.MinY, q.MinY);
    all.MaxX = std::max(all.MaxX, q.MaxX);
    all.MaxY = std::max(all.MaxY, q.MaxY);
  }
  const double sx = static_cast<double>(0x1fffff) / std::max<double>(1.0, static_cast<double>(all.MaxX - all.MinX));
  const double sy = static_cast<double>(0x1fffff) / std::max<double>(1.0, static_cast<double>(all.MaxY - all.MinY));
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order(which.size());
  for (std::size_t k = 0; k < which.size(); ++k) {
    const TNfpBox& b = boxes[which[k]];
    const double cx = (static_cast<double>(b.MinX) + static_cast<double>(b.MaxX)) / 2 - all.MinX;
    const double cy = (static_cast<double>(b.MinY) + static_cast<double>(b.MaxY)) / 2 - all.MinY;
    order[k] = {ZOrder(static_cast<std::uint32_t>(cx * sx), static_cast<std::uint32_t>(cy * sy)), which[k]};
  }
  std::sort(order.begin(), order.end());

  const std::size_t lead = first.empty() ? 0 : 1;
  const std::size_t calls = (order.size() + FirstSize - 1) / FirstSize;
  std::vector<TPaths> groups(lead + calls);
  if (lead != 0) groups[0] = std::move(first);
  std::size_t edges = 0;
  for (const auto& o : order) edges += regions[o.second].size();
  ForEachCall(calls, edges, [&](std::size_t c) {
    NfpCheckStop();
    TPaths batch;
    for (std::size_t k = c * FirstSize; k < std::min(order.size(), (c + 1) * FirstSize); ++k)
      batch.push_back(std::move(regions[order[k].second]));
    groups[lead + c] = UnionOf(batch);
  });
  while (groups.size() > 1) {
    std::vector<TPaths> next((groups.size() + LaterBatch - 1) / LaterBatch);
    edges = 0;
    for (const TPaths& g : groups) edges += EdgesOf(g);
    ForEachCall(next.size(), edges, [&](std::size_t c) {
      NfpCheckStop();
      TPaths batch;
      for (std::size_t k = c * LaterBatch; k < std::min(groups.size(), (c + 1) * LaterBatch); ++k)
        batch.insert(batch.end(), groups[k].begin(), groups[k].end());
      next[c] = UnionOf(batch);
    });
    groups.swap(next);
  }
  return std::move(groups[0]);
}

// Many sums overlap deep inside the union (two many-spiked stars give some ten thousand sums that
// cover each inner point hundreds of times): a Clipper call over such sums costs their crossings,
// which grow far faster than their edges. Above CullMinSums, the sums are therefore united in
// rounds, largest first, and after each round every sum that lies wholly inside the union so far
// is left out: only the sums that reach the union's boundary are ever clipped.
// A round takes a share of the sums left, so that the union grows in step with their number (on
// a million sums of two very spiky rings, rounds of a few hundred leave a pocket of the union open
// for dozens of rounds, each of which tests every sum left). A round pays when the sums it leaves
// out would have cost more in the closing batches than the round costs beyond them: its own sums,
// united against the union so far, cost about CullRoundCost closing-batch sums each, and the test
// of each sum left CullTestCost. The gain comes in steps (the round that closes a pocket leaves
// out most of the sums at once), so on many sums the rounds end after CullIdleRounds rounds in a
// row that do not pay, on fewer (rounds of CullMinRound) after one, and the rest is united in
// batches.
constexpr std::size_t CullMinSums = 2048;
constexpr std::size_t CullMinRound = 256;    // sums of a round at the least
constexpr std::size_t CullRoundShare = 32;   // a round takes this part of the sums left
constexpr std::size_t CullFirstSize = 8;     // sums per Clipper call within a round
constexpr double CullRoundCost = 1.3;
constexpr double CullTestCost = 0.08;
constexpr int CullIdleRounds = 2;

TPaths UniteCulled(std::vector<TPath>& sums, const std::vector<TNfpBox>& boxes) {
  TNfpBox all = boxes[0];
  for (const TNfpBox& q : boxes) {
    all.MinX = std::min(all.MinX, q.MinX);
    all.MinY = std::min(all.MinY, q.MinY);
    all.MaxX = std::max(all.MaxX, q.MaxX);
    all.MaxY = std::max(all.MaxY, q.MaxY);
  }
  std::vector<double> area(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) area[i] = static_cast<double>(NfpArea2(sums[i]));
  // The sums left stay in the order they were made (the cull reads them in memory order); each
  // round takes the largest of them.
  std::vector<std::uint32_t> rest(sums.size());
  std::iota(rest.begin(), rest.end(), 0u);
  TCoverRaster raster(all);
  TPaths region;
  int idle = 0;  // rounds in a row that did not pay
  std::size_t round = std::max(CullMinRound, rest.size() / CullRoundShare);
  while (!rest.empty()) {
    NfpCheckStop();
    std::vector<std::uint32_t> now;
    if (rest.size() <= round) {
      now.swap(rest);
    } else {
      std::vector<std::uint32_t> bySize(rest);
      std::nth_element(bySize.begin(), bySize.begin() + static_cast<std::ptrdiff_t>(round), bySize.end(),
                       [&](std::uint32_t x, std::uint32_t y) { return area[x] != area[y] ? area[x] > area[y] : x < y; });
      now.assign(bySize.begin(), bySize.begin() + static_cast<std::ptrdiff_t>(round));
      std::vector<char> taken(sums.size(), 0);
      for (const std::uint32_t i : now) taken[i] = 1;
      std::size_t w = 0;
      for (const std::uint32_t i : rest)
        if (!taken[i]) rest[w++] = i;
      rest.resize(w);
    }
    region = UniteByNeighbours(sums, boxes, now, CullFirstSize, std::move(region));
    if (rest.empty()) break;
    raster.Build(region);
    constexpr std::size_t TestShare = 4096;  // sums tested between stop checks
    std::vector<char> covered(rest.size(), 0);
    ForEachCall((rest.size() + TestShare - 1) / TestShare, rest.size(), [&](std::size_t c) {
      NfpCheckStop();
      for (std::size_t k = c * TestShare; k < std::min(rest.size(), (c + 1) * TestShare); ++k)
        covered[k] = raster.Covers(sums[rest[k]], boxes[rest[k]]) ? 1 : 0;
    });
    std::size_t w = 0;
    for (std::size_t k = 0; k < rest.size(); ++k)
      if (covered[k] == 0) rest[w++] = rest[k];
    const bool pays = static_cast<double>(rest.size() - w) >
                      CullRoundCost * static_cast<double>(now.size()) + CullTestCost * static_cast<double>(rest.size());
    rest.resize(w);
    idle = pays ? 0 : idle + 1;
    round = std::max(CullMinRound, rest.size() / CullRoundShare);
    // The union so far covers little of the rest (long sums side by side, as combs give): a second
    // round that does not pay only where rounds are a share of many sums (a pocket may close); on
    // fewer the batches of the rest go far faster than more rounds.
    if (idle == CullIdleRounds || (idle == 1 && round == CullMinRound)) {
      if (rest.empty()) break;
      return UniteByNeighbours(sums, boxes, rest, FirstBatch, std::move(region));
    }
  }
  return region;
}

}  // namespace

bool NfpConvexPieces(const TPath& ring, TPaths& pieces) {
  pieces.clear();
  if (ring.size() < 3) return false;
  if (NfpIsConvexCCW(ring)) {
    pieces.push_back(ring);
    return true;
  }
  // The cut is sound on simple rings (a piece whose triangles hold no turning-right vertex then
  // lies inside the ring, and an ear always remains); a ring that touches itself is not cut.
  if (NfpArea2(ring) <= 0 || RingContact(ring) != rcNone) return false;
  TDecomposer d(ring);
  if (d.Run(pieces)) return true;
  pieces.clear();
  return false;
}

std::size_t NfpPiecewiseCost(const TPaths& a, const TPaths& b) {
  std::size_t na = 0, nb = 0;
  for (const TPath& p : a) na += p.size();
  for (const TPath& p : b) nb += p.size();
  return na * b.size() + nb * a.size();
}

namespace {

// The sums of the pieces of a with the pieces of b, each distinct sum once, in row order (rows are
// the pieces of a); with Keep, only the pairs (i, j) it keeps.
using TPairKeep = std::function<bool(std::size_t, std::size_t)>;
std::vector<TPath> DistinctSums(const TPaths& a, const TPaths& b, const TPairKeep& Keep) {
  // Equal sums once (combs of one pitch give the same sum for many pairs): an open hash table of
  // the sums kept (twice as many slots as pairs, chosen by a multiplicative hash of the sum's
  // hash). A slot holds the sum's index and the high half of its hash, so that a probe reads no
  // sum whose hash differs there; equal halves are compared in full.
  // The sums of a block of rows (pieces of a) are made on helper threads where there are many,
  // then taken into the table in row order, so the list is the same as one made row by row.
  std::vector<TPath> sums;
  constexpr std::uint64_t None = ~std::uint64_t{0};
  constexpr std::uint64_t High = 0xffffffff00000000ULL;
  int bits = 4;
  while ((std::size_t{1} << bits) < 2 * a.size() * b.size()) ++bits;
  const std::size_t slots = std::size_t{1} << bits;
  std::vector<std::uint64_t> table(slots, None);
  // Pairs made before they are taken into the table: a row at a time on the calling thread alone
  // (the sums of a row still in the cache when the table drops the equal ones).
  const std::size_t blockPairs = NfpHelpersFree() ? 65536 : 1;
  const std::size_t rowsPerBlock = std::max<std::size_t>(1, blockPairs / std::max<std::size_t>(1, b.size()));
  std::vector<std::vector<std::pair<std::uint64_t, TPath>>> made;
  for (std::size_t r0 = 0; r0 < a.size(); r0 += rowsPerBlock) {
    const std::size_t rows = std::min(rowsPerBlock, a.size() - r0);
    made.assign(rows, {});
    ForEachCall(rows, rows * b.size(), [&](std::size_t r) {
      NfpCheckStop();
      auto& row = made[r];
      row.reserve(b.size());
      for (std::size_t k = 0; k < b.size(); ++k) {
        if (Keep && !Keep(r0 + r, k)) continue;
        TPath s = NfpConvexSum(a[r0 + r], b[k]);
        if (s.size() < 3) continue;
        const std::uint64_t h = TPathHash()(s);
        row.emplace_back(h, std::move(s));
      }
    });
    for (auto& row : made)
      for (auto& [h, s] : row) {
        std::size_t at = static_cast<std::size_t>((h * 0x9e3779b97f4a7c15ULL) >> (64 - bits));
        bool seen = false;
        for (; table[at] != None; at = (at + 1) & (slots - 1))
          if ((table[at] & High) == (h & High) && sums[table[at] & ~High] == s) {
            seen = true;
            break;
          }
        if (seen) continue;
        table[at] = (h & High) | sums.size();
        sums.push_back(std::move(s));
      }
  }
  return sums;
}

// CullAbove: the culled union above this many sums (the half of a symmetric sum culls where the
// whole would).
TPaths UniteSums(std::vector<TPath>& sums, std::size_t CullAbove) {
  if (sums.size() <= 1) return std::move(sums);
  std::vector<TNfpBox> boxes(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) boxes[i] = NfpBox(sums[i]);
  if (sums.size() > CullAbove) return UniteCulled(sums, boxes);
  std::vector<std::uint32_t> all(sums.size());
  std::iota(all.begin(), all.end(), 0u);
  return UniteByNeighbours(sums, boxes, all, FirstBatch, {});
}

void Negate(TPath& p) {
  for (TIntPoint& q : p) q = TIntPoint(-q.X, -q.Y);
}

}  // namespace

TPaths NfpPiecewiseSum(const TPaths& a, const TPaths& b) {
  std::vector<TPath> sums = DistinctSums(a, b, {});
  return UniteSums(sums, CullMinSums);
}

TPaths NfpPiecewiseSelfSum(const TPaths& a) {
  // Piece i plus reflected piece j is the reflection of piece j plus reflected piece i. Of each
  // such two, the one whose centre lies to the right of the origin (above it on the vertical
  // through it) is summed, so the sums united make the right half of the whole and their
  // reflection the left: the two halves meet along a seam only.
  TPaths reflected = a;
  for (TPath& p : reflected) Negate(p);
  std::vector<TNfpBox> box(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) box[i] = NfpBox(a[i]);
  const TPairKeep right = [&](std::size_t i, std::size_t j) {
    // Twice the centre of the sum: the centre of piece i less that of piece j.
    const TWideInt x = (static_cast<TWideInt>(box[i].MinX) + box[i].MaxX) - (static_cast<TWideInt>(box[j].MinX) + box[j].MaxX);
    const TWideInt y = (static_cast<TWideInt>(box[i].MinY) + box[i].MaxY) - (static_cast<TWideInt>(box[j].MinY) + box[j].MaxY);
    return x > 0 || (x == 0 && y >= 0);
  };
  std::vector<TPath> sums = DistinctSums(a, reflected, right);
  TPaths half = UniteSums(sums, CullMinSums / 2);
  TPaths both = half;
  for (TPath& p : half) {
    Negate(p);
    both.push_back(std::move(p));
  }
  return UnionOf(both);
}

}  // namespace quorvan
