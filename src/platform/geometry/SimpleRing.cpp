#include "platform/geometry/SimpleRing.h"

#include <algorithm>
#include <set>
#include <vector>

namespace quorvan {

namespace {

using i128 = __int128;

bool Less(const TIntPoint& a, const TIntPoint& b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; }

// Sign of the turn a -> b -> c: > 0 counter-clockwise.
int Orient(const TIntPoint& a, const TIntPoint& b, const TIntPoint& c) {
  const i128 v = static_cast<i128>(b.X - a.X) * (c.Y - a.Y) - static_cast<i128>(b.Y - a.Y) * (c.X - a.X);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Whether p, on the line through a and b, lies between them.
bool Within(const TIntPoint& a, const TIntPoint& b, const TIntPoint& p) {
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// An edge with its end points in sweep order (Lo before Hi).
struct TEdge {
  TIntPoint Lo, Hi;
};

// How two edges meet.
TRingContact Meet(const TEdge& s, const TEdge& t) {
  const int o1 = Orient(s.Lo, s.Hi, t.Lo), o2 = Orient(s.Lo, s.Hi, t.Hi);
  const int o3 = Orient(t.Lo, t.Hi, s.Lo), o4 = Orient(t.Lo, t.Hi, s.Hi);
  if (o1 * o2 < 0 && o3 * o4 < 0) return rcCrossing;
  if ((o1 == 0 && Within(s.Lo, s.Hi, t.Lo)) || (o2 == 0 && Within(s.Lo, s.Hi, t.Hi)) ||
      (o3 == 0 && Within(t.Lo, t.Hi, s.Lo)) || (o4 == 0 && Within(t.Lo, t.Hi, s.Hi)))
    return rcTouching;
  return rcNone;
}

class TSweep {
 public:
  explicit TSweep(std::vector<TEdge> edges) : FEdges(std::move(edges)), FStatus(TOrder{this}) {}

  TRingContact Run() {
    const std::size_t n = FEdges.size();
    struct TEvent {
      TIntPoint P;
      bool Insert;
      std::size_t Edge;
    };
    std::vector<TEvent> events;
    events.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      events.push_back({FEdges[i].Lo, true, i});
      events.push_back({FEdges[i].Hi, false, i});
    }
    // At one point: the removals first, then the insertions.
    std::sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
      if (Less(a.P, b.P) || Less(b.P, a.P)) return Less(a.P, b.P);
      return !a.Insert && b.Insert;
    });
    FPos.resize(n);
    for (std::size_t k = 0; k < events.size();) {
      const TIntPoint p = events[k].P;
      FPoint = p;
      // An edge that holds p inside it meets the edge that starts or ends there.
      auto it = FStatus.lower_bound(p);
      for (int step = 0; step < 3 && it != FStatus.end() && Orient(FEdges[*it].Lo, FEdges[*it].Hi, p) == 0;
           ++step, ++it)
        if (!(FEdges[*it].Lo == p) && !(FEdges[*it].Hi == p)) return rcTouching;
      for (; k < events.size() && events[k].P == p; ++k) {
        const std::size_t e = events[k].Edge;
        if (!events[k].Insert) {
          auto at = FPos[e];
          auto next = std::next(at);
          if (at != FStatus.begin() && next != FStatus.end())
            if (const TRingContact c = Test(*std::prev(at), *next); c != rcNone) return c;
          FStatus.erase(at);
        } else {
          auto at = FStatus.insert(e).first;
          FPos[e] = at;
          if (FBroken) return rcTouching;
          if (at != FStatus.begin())
            if (const TRingContact c = Test(*std::prev(at), e); c != rcNone) return c;
          if (auto next = std::next(at); next != FStatus.end())
            if (const TRingContact c = Test(e, *next); c != rcNone) return c;
        }
      }
    }
    return rcNone;
  }

 private:
  // Below-to-above order of the edges the sweep holds at FPoint, where every edge compared is
  // either held already or starts at FPoint.
  struct TOrder {
    using is_transparent = void;
    const TSweep* Sweep;

    bool operator()(std::size_t a, std::size_t b) const { return Sweep->Below(a, b); }
    // An edge below the point, and the point below an edge.
    bool operator()(std::size_t a, const TIntPoint& p) const {
      return Orient(Sweep->FEdges[a].Lo, Sweep->FEdges[a].Hi, p) > 0;
    }
    bool operator()(const TIntPoint& p, std::size_t a) const {
      return Orient(Sweep->FEdges[a].Lo, Sweep->FEdges[a].Hi, p) < 0;
    }
  };

  bool Below(std::size_t a, std::size_t b) const {
    if (a == b) return false;
    const TEdge& x = FEdges[a];
    const TEdge& y = FEdges[b];
    const TIntPoint& p = FPoint;
    if (x.Lo == p && y.Lo == p) return Orient(p, x.Hi, y.Hi) > 0;
    if (y.Lo == p) {
      const int o = Orient(x.Lo, x.Hi, p);
      if (o == 0) FBroken = true;  // p on a held edge: found by the look-up already
      return o > 0;
    }
    if (x.Lo == p) {
      const int o = Orient(y.Lo, y.Hi, p);
      if (o == 0) FBroken = true;
      return o < 0;
    }
    FBroken = true;
    return a < b;
  }

  // Edges that follow each other on the ring share their end point and nothing else (their
  // running back along each other is found before the sweep).
  TRingContact Test(std::size_t a, std::size_t b) const {
    const std::size_t n = FEdges.size();
    if ((a + 1) % n == b || (b + 1) % n == a) return rcNone;
    return Meet(FEdges[a], FEdges[b]);
  }

  std::vector<TEdge> FEdges;
  std::set<std::size_t, TOrder> FStatus;
  std::vector<std::set<std::size_t, TOrder>::iterator> FPos;
  TIntPoint FPoint;
  mutable bool FBroken = false;
};

}  // namespace

TRingContact RingContact(const TPath& ring) {
  std::vector<TIntPoint> pts;
  pts.reserve(ring.size());
  for (const TIntPoint& p : ring)
    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
  while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  const std::size_t n = pts.size();
  if (n < 3) return n < 2 ? rcNone : rcTouching;  // two points: the ring runs back along itself
  // A point visited twice.
  std::vector<TIntPoint> sorted = pts;
  std::sort(sorted.begin(), sorted.end(), Less);
  for (std::size_t i = 1; i < n; ++i)
    if (sorted[i] == sorted[i - 1]) return rcTouching;
  // The ring turning back along itself at a point (a zero-width spike).
  for (std::size_t i = 0; i < n; ++i) {
    const TIntPoint& a = pts[(i + n - 1) % n];
    const TIntPoint& b = pts[i];
    const TIntPoint& c = pts[(i + 1) % n];
    if (Orient(a, b, c) == 0 &&
        static_cast<i128>(a.X - b.X) * (c.X - b.X) + static_cast<i128>(a.Y - b.Y) * (c.Y - b.Y) > 0)
      return rcTouching;
  }
  std::vector<TEdge> edges(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TIntPoint& a = pts[i];
    const TIntPoint& b = pts[(i + 1) % n];
    edges[i] = Less(a, b) ? TEdge{a, b} : TEdge{b, a};
  }
  return TSweep(std::move(edges)).Run();
}

}  // namespace quorvan
