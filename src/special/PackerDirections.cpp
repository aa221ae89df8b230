/*
 * Collects edge lengths by direction into circular bins and derives from two such histograms the
 * rotations that align their strong directions. AddEdge fills the raw bins and empties the sparse
 * selection; UpdateSparseData fills it again, by threshold or by sampling, and GetTopIntervals
 * reads only that selection. FindMatchIn runs this path for both histograms, so it can change the
 * other one too. The period has to be set before Reset, because empty bins take their centre from
 * it.
 */
#include "special/PackerDirections.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "containers/Dictionary.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

std::int32_t TDirectionSpace::ToIndex(double aRad) const {
  // Rounding puts a bin around its centre, so bin 0 also takes the very end of the period. With
  // period π/2, an angle of 3π/4 gives 1536 and so bin 512.
  const double k = std::nearbyint(aRad / period * DirectionBinCount);
  std::int64_t i = static_cast<std::int64_t>(std::fmod(k, static_cast<double>(DirectionBinCount)));
  if (i < 0) i += DirectionBinCount;
  return static_cast<std::int32_t>(i);
}

double TDirectionSpace::GetCenter(std::int32_t I) const {
  QV_ASSERT(I >= 0 && I < DirectionBinCount, "Optimizer6: TDirectionSpace.GetCenter: bin out of range");
  return period / DirectionBinCount * I;
}

void TDirectionSpace::SetDefaultInterval(TDirectionInterval& AnInterval, std::int32_t Index) const {
  AnInterval.Index = Index;
  AnInterval.Value = 0.0;
  AnInterval.Maxl = 0.0;
  AnInterval.MaxlDir = GetCenter(Index);
}

double TDirectionSpace::Dist(std::int32_t I, std::int32_t J) {
  constexpr std::int32_t N = DirectionBinCount;
  // Adding N keeps both dividends positive: bins 1 and 1023 give 2 and 1022, so the distance is 2
  // / 512.
  return std::min((N + I - J) % N, (N + J - I) % N) / (N / 2.0);
}

void TDirectionDistribution::Reset() {
  for (std::int32_t i = 0; i < DirectionBinCount; ++i) Space.SetDefaultInterval(RawData[i], i);
  TotalLength = 0.0;
  SparseData.clear();
}

void TDirectionDistribution::AddEdge(const TPoint2D& Dir, double Len) {
  const double a = Dir.DirectionAngle();
  const std::int32_t i = Space.ToIndex(a);
  TDirectionInterval& bin = RawData[i];
  const double old = bin.Value;
  bin.Value += Len;
  if (Len > bin.Maxl) {
    bin.Maxl = Len;
    bin.MaxlDir = std::fmod(a, Space.period);
  }
  if (bin.Value <= 0.0) Space.SetDefaultInterval(bin, i);
  // Taking 5 from a bin that holds 3 resets it, and the total then drops by 3, not 5, so it stays
  // the sum of the bins.
  TotalLength += bin.Value - old;
  SparseData.clear();
}

void TDirectionDistribution::UpdateSparseData(std::int32_t MaxNum) {
  if (!SparseData.empty()) return;
  if (TotalLength < 0.001) throw ENestError("Empty Distribution");
  // At most MaxNum bins can reach this share of the total. None does only when more than MaxNum
  // bins are filled, such as 200 equal ones against 50, and then sampling takes over.
  const double t = TotalLength / MaxNum;
  for (const TDirectionInterval& bin : RawData)
    if (bin.Value >= t) SparseData.push_back(bin);
  if (SparseData.empty()) UpdateSparseDataFarthestSampling(MaxNum);
}

void TDirectionDistribution::UpdateSparseDataFarthestSampling(std::int32_t MaxNum) {
  SparseData.clear();
  std::vector<std::int32_t> bins;
  for (const TDirectionInterval& bin : RawData)
    if (bin.Value > 0.0) bins.push_back(bin.Index);
  if (bins.empty()) return;
  std::vector<double> d(bins.size(), 100000.0);
  std::size_t s = 0;
  for (std::int32_t k = 0; k < MaxNum; ++k) {
    SparseData.push_back(RawData[bins[s]]);
    double best = -1.0;
    std::size_t next = 0;
    for (std::size_t j = 0; j < bins.size(); ++j) {
      d[j] = std::min(d[j], TDirectionSpace::Dist(bins[s], bins[j]));
      // The strict test gives ties to the lowest bin. With bins 0, 256 and 512 filled, the picks
      // are 0, then 512 at distance 1, then 256 at 0.5.
      if (d[j] > best) {
        best = d[j];
        next = j;
      }
    }
    s = next;
  }
  std::stable_sort(SparseData.begin(), SparseData.end(),
                   [](const TDirectionInterval& a, const TDirectionInterval& b) { return a.Index < b.Index; });
}

void TDirectionDistribution::GetTopIntervals(std::vector<TDirectionInterval>& Result, std::int32_t MaxNum) const {
  Result = SparseData;
  std::stable_sort(Result.begin(), Result.end(),
                   [](const TDirectionInterval& a, const TDirectionInterval& b) { return a.Value > b.Value; });
  // A negative count would become a huge size in the cast below and cut nothing.
  if (MaxNum < 0) MaxNum = 0;
  if (Result.size() > static_cast<std::size_t>(MaxNum)) Result.resize(static_cast<std::size_t>(MaxNum));
}

std::vector<double> TDirectionDistribution::FindMatchIn(TDirectionDistribution& AnotherDistribution,
                                                        std::int32_t MaxNum, std::int32_t /*CostOffset*/) {
  constexpr std::int32_t N = DirectionBinCount;
  UpdateSparseData(50);
  AnotherDistribution.UpdateSparseData(50);
  std::vector<TDirectionInterval> t1, t2;
  GetTopIntervals(t1, 10);
  AnotherDistribution.GetTopIntervals(t2, 10);
  TDictionary<std::int32_t, std::vector<TMatchItem>> byOffset;
  for (const TDirectionInterval& a : t1)
    for (const TDirectionInterval& b : t2) {
      const std::int32_t offset = (b.Index - a.Index + N) % N;
      std::vector<TMatchItem>* list = byOffset.Find(offset);
      if (list == nullptr) {
        byOffset.Add(offset, {});
        list = byOffset.Find(offset);
      }
      list->push_back(TMatchItem{a, b, offset});
    }
  struct TCost {
    double Cost;
    std::int32_t Offset;
  };
  std::vector<TCost> costs;
  for (const auto& [offset, items] : byOffset) costs.push_back({items.front().Item1.Value + items.front().Item2.Value, offset});
  std::stable_sort(costs.begin(), costs.end(), [](const TCost& a, const TCost& b) { return a.Cost < b.Cost; });
  std::vector<double> result;
  const double period = Space.period;
  for (const TCost& c : costs) {
    if (static_cast<std::int32_t>(result.size()) >= MaxNum) break;
    const TMatchItem& m = byOffset.Items(c.Offset).front();
    // The longest edges' own angles give a finer rotation than the bin offset. Adding the period
    // keeps the sum positive: with 2π, going from 6.0 to 0.2 gives about 0.48.
    result.push_back(std::fmod(m.Item2.MaxlDir - m.Item1.MaxlDir + period, period));
  }
  return result;
}

}  // namespace quorvan
