/*
 * Offsets rings by moving every edge along its right normal and lets a Clipper union sort out the
 * overlaps. NfpOffsetPaths cleans each ring, OffsetRing builds its raw outline, which may cross
 * itself, and one union over all outlines together resolves outer rings and holes against each
 * other.
 */
#include "platform/nfp/NFPOffset.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/nfp/NFPGeometry.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

struct TVec {
  double x, y;
};

TIntPoint Round(double x, double y) {
  return TIntPoint(static_cast<TCInt>(std::nearbyint(x)), static_cast<TCInt>(std::nearbyint(y)));
}

// Needs a cleaned ring: a repeated point would give an edge of length 0 and a division by it.
void OffsetRing(const TPath& ring, double delta, double limitAngle, TPath& out) {
  const std::size_t n = ring.size();
  std::vector<TVec> tau(n), nrm(n);  // unit direction and right normal of edge i (P[i] -> P[i+1])
  for (std::size_t i = 0; i < n; ++i) {
    const TIntPoint d = NfpSub(ring[(i + 1) % n], ring[i]);
    const double len = std::hypot(static_cast<double>(d.X), static_cast<double>(d.Y));
    tau[i] = {d.X / len, d.Y / len};
    nrm[i] = {tau[i].y, -tau[i].x};
  }
  const double ad = std::fabs(delta);
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (i + n - 1) % n;  // the incoming edge
    const double px = static_cast<double>(ring[i].X), py = static_cast<double>(ring[i].Y);
    const TVec& n1 = nrm[k];
    const TVec& n2 = nrm[i];
    // The side of the turn is decided exactly on integers; the rounded sine and cosine below only
    // measure its size.
    const TWideInt c = NfpCross(NfpSub(ring[i], ring[k]), NfpSub(ring[(i + 1) % n], ring[i]));
    const double sinA = tau[k].x * tau[i].y - tau[k].y * tau[i].x;
    const double cosA = tau[k].x * tau[i].x + tau[k].y * tau[i].y;
    const double alpha = std::fabs(std::atan2(sinA, cosA));  // turning angle, [0, pi]
    const bool opens = (c > 0 && delta > 0) || (c < 0 && delta < 0);
    if (!opens) {
      // The moved edges overlap: run through the corner; the loop this makes is not positive.
      out.push_back(Round(px + delta * n1.x, py + delta * n1.y));
      out.push_back(ring[i]);
      out.push_back(Round(px + delta * n2.x, py + delta * n2.y));
      continue;
    }
    if (alpha <= limitAngle) {
      // The mitre tip lies on both moved edges. For a right angle the normals have dot product 0,
      // so f = delta and the corner moves by delta along each normal.
      const double f = delta / (1.0 + n1.x * n2.x + n1.y * n2.y);
      out.push_back(Round(px + (n1.x + n2.x) * f, py + (n1.y + n2.y) * f));
    } else {
      // This length puts both points on a line delta away from the corner. At 90 degrees t is
      // about 0.414 times ad: the first point runs on past the corner, the second starts that much
      // before it.
      const double t = ad * std::tan(alpha / 4.0);
      out.push_back(Round(px + delta * n1.x + t * tau[k].x, py + delta * n1.y + t * tau[k].y));
      out.push_back(Round(px + delta * n2.x - t * tau[i].x, py + delta * n2.y - t * tau[i].y));
    }
  }
}

}  // namespace

TPaths NfpOffsetPaths(const TPaths& paths, double delta, double limitAngle) {
  ClipperLib::Clipper c;
  TPaths raw;
  raw.reserve(paths.size());
  for (const TPath& p : paths) {
    TPath ring = p;
    NfpCleanRing(ring);
    if (ring.size() < 3) continue;
    // With no offset the cleaned ring goes in as it is, but still takes part in the union.
    if (delta == 0.0) {
      raw.push_back(std::move(ring));
      continue;
    }
    TPath o;
    OffsetRing(ring, delta, limitAngle, o);
    raw.push_back(std::move(o));
  }
  TPaths result;
  if (raw.empty()) return result;
  c.AddPaths(raw, ClipperLib::ptSubject, true);
  c.Execute(ClipperLib::ctUnion, result, ClipperLib::pftPositive, ClipperLib::pftPositive);
  return result;
}

}  // namespace quorvan
