// The rectangle worker threads and the block integer-program thread on one job: the part boxes of
// terashima1_TA001 (../shared/bench/instances) on single sheets. The threads of method codes 0, 1,
// 4 and 13 run at once over the same plate spaces, as the strategy starts them; once they have
// all left, the integer-program thread chooses from the blocks they published. Per code it prints
// the plates its blocks use, the copies they leave and the seconds; then the plates of the
// integer program's result, and the bound ceil(part area / sheet area).
//
//   build/bench_rect_threads [--instances DIR] [--name terashima1_TA001]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BlockGenJobs.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "multiplate/BlockILPThread.h"
#include "multiplate/MultiRectNestThread.h"

using namespace quorvan;

namespace {

// Totals over a list of blocks, counted in plates and not in blocks: a block cut on three plates
// adds 3 to Plates and three times its part count to Placed.
struct TPlateUse {
  std::int32_t Plates = 0;
  std::int32_t Placed = 0;
};

TPlateUse UseOf(const std::vector<TNestPartBlock*>& Blocks) {
  TPlateUse use;
  for (TNestPartBlock* b : Blocks) {
    // A cut ratio below 1 still counts as one plate, and a negative copy number adds nothing. With
    // CutRatio 2 and FCopyNum 1 the block stands for 3 plates, so 5 nested parts give 15 placed
    // copies.
    const std::int32_t copies = std::max(1, b->CutRatio()) + std::max(0, b->FCopyNum);
    use.Plates += copies;
    use.Placed += b->NestedParts().Count() * copies;
  }
  return use;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "../shared/bench/instances";
  std::string name = "terashima1_TA001";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--instances") == 0 && i + 1 < argc) dir = argv[++i];
    if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) name = argv[++i];
  }
  std::ifstream in(dir + "/" + name + ".json");
  // Parsing runs with exceptions off, so a missing file and broken JSON both end as a discarded
  // value and share the message below with an instance that has no bins.
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.contains("bins")) {
    std::fprintf(stderr, "cannot read %s/%s.json\n", dir.c_str(), name.c_str());
    return 1;
  }
  const auto& bin = j.at("bins").at(0);
  const TRect2D sheet(0, 0, bin.at("width").get<double>(), bin.at("height").get<double>());
  bench::TRectJob job(sheet, 1, 0.0);
  job.Param.NestPriority = -1;
  for (const auto& p : j.at("parts")) {
    // Only the width and height of the box go into the job; where the outline lies in the
    // instance's coordinates does not matter.
    TRect2D box = TRect2D::Invalid();
    for (const auto& pt : p.at("outline")) box.Extend(TPoint2D(pt.at(0).get<double>(), pt.at(1).get<double>()));
    job.Add(box.Width(), box.Height(), p.value("amount", 1));
  }
  double area = 0.0;
  for (const TNestRect& r : job.Rects) area += r.Area() * r.Amount;
  // The 1e-9 keeps rounding noise from costing a sheet: a quotient of 5.0000000001 gives 5, not 6.
  // The offer is then twice the bound plus 2, here 12 sheets, so that packings well above the
  // bound still fit.
  const auto bound = static_cast<std::int32_t>(std::ceil(area / sheet.AreaAbs() - 1e-9));
  const std::int32_t sheets = 2 * bound + 2;
  TNestSpaceList spaces;
  std::vector<std::unique_ptr<TNestPlate>> plates;
  TNestPlates plateList;
  for (std::int32_t i = 0; i < sheets; ++i) {
    spaces.Add(TNestSpace(sheet, 1, false));
    // The vector owns the plates and plateList gets raw pointers to them, so the vector has to
    // outlive the integer-program thread.
    plates.push_back(std::make_unique<TNestPlate>(job.Doc.get(), sheet, 0.0));
    plateList.Add(plates.back().get());
  }
  std::printf("%s: %zu kinds, %d copies, %d sheets of %.0f x %.0f offered, bound ceil(area / sheet) = %d\n",
              name.c_str(), job.Rects.size(), job.Instances(), sheets, sheet.Width(), sheet.Height(), bound);

  // Class-wide set-up, done before the first thread object exists; the Finalize calls at the end
  // undo it.
  TBlockNester::Initialize();
  TMultiRectNestThread::Initialize();
  TBlockILPThread::Initialize();
  const std::int32_t codes[] = {0, 1, 4, 13};
  std::vector<std::unique_ptr<TMultiRectNestThread>> threads;
  const auto t0 = std::chrono::steady_clock::now();
  for (std::int32_t code : codes) {
    threads.push_back(
        std::make_unique<TMultiRectNestThread>(job.Rects, spaces, job.RectMap, job.Attach, job.Param, code));
    threads.back()->Start();
  }
  // Started while the workers may still be running. Its time below also counts from t0 and so
  // includes theirs.
  TBlockILPThread* ilp = TBlockILPThread::Create(&plateList);
  ilp->Start();
  // The threads are joined in the order of codes, so a printed time is never lower than the one
  // before it: if code 0 needs 9 s and code 1 only 4 s, both lines show about 9 s. The blocks are
  // read only after the join.
  for (std::size_t i = 0; i < threads.size(); ++i) {
    threads[i]->WaitFor();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const TPlateUse use = UseOf(threads[i]->FNestBlocks->Blocks());
    std::printf("code %2d  %3d blocks  %3d plates  %4d copies left  done after %6.2f s%s\n", codes[i],
                threads[i]->FNestBlocks->BlockCount(), use.Plates, job.Instances() - use.Placed, s,
                threads[i]->FatalMessage().empty() ? "" : ("  error: " + threads[i]->FatalMessage()).c_str());
  }
  std::printf("published %d blocks, all counted threads left: %s\n", TBlockNester::RectNestBlockSet()->Count(),
              TMultiRectNestThread::CanStartILP() ? "yes" : "no");
  ilp->WaitFor();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  TSizeKeyBlockDict* filed = TBlockILPThread::ILPBlocks();
  // Flattens the lists filed per size code into one, so that UseOf counts them like a worker's
  // blocks. The pointers are borrowed and are used before the Finalize calls.
  std::vector<TNestPartBlock*> chosen;
  for (std::int64_t code : filed->SizeCodes())
    for (TNestPartBlock* b : filed->GetList(code)->Blocks()) chosen.push_back(b);
  const TPlateUse use = UseOf(chosen);
  std::printf("ILP      %3zu blocks  %3d plates  %4d copies left  done after %6.2f s%s  (bound %d)\n", chosen.size(),
              use.Plates, job.Instances() - use.Placed, s,
              ilp->FatalMessage().empty() ? "" : ("  error: " + ilp->FatalMessage()).c_str(), bound);

  // The worker objects go first, while the class-wide state they were created under still exists.
  threads.clear();
  TMultiRectNestThread::Finalize();
  TBlockILPThread::Finalize();
  TBlockNester::Finalize();
  return 0;
}
