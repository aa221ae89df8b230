/*
 * Works out the time budget, usable plate region and plate angle of a remote run, and makes and
 * deletes its run folder. EvaluateNestTime chains the pure EvaluateNestTimeOf with
 * PublishNestTime, so a caller that wants private figures can stop after the first. The polygon
 * helpers answer null when nothing usable is left, whereas the folder helpers raise ENestError.
 * Deletion walks open directory descriptors instead of rebuilt path strings, so each level acts on
 * the folder it opened.
 */
#include "remote/TurvelApiTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

std::atomic<std::int32_t> TTurvelApiTools::FMaxNestTime{0};
std::atomic<std::int32_t> TTurvelApiTools::FMinNestTime{0};
std::atomic<std::int32_t> TTurvelApiTools::FExtTime{0};

namespace {

constexpr double kOffsetAngle = 0.03490658503988659;  // 2 degrees
constexpr int kOffsetJoin = 2;

// Empties the folder open at fd (removes everything in it); never follows a link.
void ClearFolderAt(int fd) {
  // closedir also closes the descriptor handed to fdopendir. The listing therefore runs on a
  // duplicate, because fd is still needed for the deletions below and is closed by the caller.
  const int listFd = ::dup(fd);
  if (listFd < 0) throw ENestError("Remove Dir Error!");
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    throw ENestError("Remove Dir Error!");
  }
  // The names are collected before anything is deleted, since readdir does not define what it
  // reports for entries that change during the walk.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    struct stat st{};
    // With AT_SYMLINK_NOFOLLOW a link to a directory is not reported as a directory, so it takes
    // the plain unlink branch and its target is not entered.
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw ENestError("Delete File Error!");
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) throw ENestError("Remove Dir Error!");
      try {
        ClearFolderAt(sub);
      } catch (...) {
        ::close(sub);
        throw;
      }
      ::close(sub);
      if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) throw ENestError("Remove Dir Error!");
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      throw ENestError("Delete File Error!");
    }
  }
}

}  // namespace

void TTurvelApiTools::InitializeNestTime() {
  FMaxNestTime.store(MaxNestTime);
  FMinNestTime.store(MinNestTime);
  FExtTime.store(BaseExtTime);
}

TNestTimeEvaluation TTurvelApiTools::EvaluateNestTimeOf(const TINestPartList& Parts, const TNsParam& Param) {
  TNestTimeEvaluation r;
  const auto K = static_cast<std::int64_t>(Parts.size());
  r.Ext = static_cast<std::int32_t>(BaseExtTime + (K * 3) / 100);
  if (Param.NestTime > 0) {
    r.Budget = static_cast<std::int32_t>(static_cast<std::int64_t>(Param.NestTime) * 60 - r.Ext);
    return r;
  }
  std::int64_t A = 0, V = 0;
  for (const auto& part : Parts) {
    const std::int64_t amount = part->GetAmount();
    A += amount;
    const std::unique_ptr<TVHPolygonList> shape = part->GetShape();
    // A part without an outline still counts in A but adds nothing to V, so it lowers the average
    // vertex count.
    if (shape != nullptr && !shape->Empty() && !(*shape)[0].Empty())
      V += static_cast<std::int64_t>((*shape)[0].Outer().VertexCount()) * amount;
  }
  std::int64_t t = MinNestTime;
  // The test A > 0 comes first because it guards the division. Example: 40 kinds, A = 100 and v =
  // 10 give 40 × 2 × 1.66, floored to 132; less the ext of 31 that is 101, inside the bounds. An
  // OptimizeCount of 5 then gives 505 / 9, rounded up to 57 seconds.
  if (A > 0 && V / A >= 1) {
    const std::int64_t v = V / A;
    const float lgA = std::log10(static_cast<float>(A));
    const float lgV = std::log(static_cast<float>(v)) / std::log(4.0f);
    const double product = static_cast<double>(K) * static_cast<double>(lgA) * static_cast<double>(lgV);
    t = static_cast<std::int64_t>(std::floor(product));
    t = std::min<std::int64_t>(MaxNestTime, std::max<std::int64_t>(t - r.Ext, MinNestTime));
  }
  r.Budget = static_cast<std::int32_t>(std::ceil(static_cast<double>(t * Param.OptimizeCount) / 9.0));
  return r;
}

std::int32_t TTurvelApiTools::EvaluateNestTime(const TINestPartList& Parts, const TINestSpaceList&,
                                               const TNsParam& Param) {
  const TNestTimeEvaluation r = EvaluateNestTimeOf(Parts, Param);
  PublishNestTime(r);
  return r.Budget;
}

void TTurvelApiTools::PublishNestTime(const TNestTimeEvaluation& Evaluation) {
  // This resets FExtTime to the base of 30, so the store of the real ext has to come after it.
  InitializeNestTime();
  FExtTime.store(Evaluation.Ext);
}

std::unique_ptr<TVHPolygon> TTurvelApiTools::GetOneOffsetPolygon(const TVHPolygon* Polygon, double Distance) {
  if (Polygon == nullptr || Polygon->Empty()) return nullptr;
  const std::optional<TVHPolygonList> list = TPolyOffsetter::OffsetHPolygon(*Polygon, -Distance, kOffsetJoin, kOffsetAngle);
  if (!list || list->Empty()) return nullptr;
  return std::make_unique<TVHPolygon>((*list)[0]);
}

std::unique_ptr<TVHPolygon> TTurvelApiTools::GetAvailableSpace(INestSpace& Space) {
  const TVHPolygon* outline = Space.GetOutputShape();
  if (outline == nullptr || outline->Empty()) return nullptr;
  const TPlateGapRec gap = Space.GetPlateParam().PlateGap;
  if (outline->Count() == 1 && outline->Outer().IsRect(true) && gap.DiffGapDist) {
    const TRect2D box = outline->BoundBox();
    // Example: a 1000 × 500 box at the origin with gaps left 10, right 20, bottom 5 and top 15
    // leaves (10, 5) to (980, 485).
    const TPoint2D low(box.xmin + gap.LGapDist, box.ymin + gap.BGapDist);
    const TPoint2D high(box.xmax - gap.RGapDist, box.ymax - gap.TGapDist);
    // Gaps that meet or cross leave no region (ordering the corners again would invent one).
    if (!(high.x > low.x) || !(high.y > low.y)) return nullptr;
    const TRect2D r(low, high);
    return std::make_unique<TVHPolygon>(TVPolyline2D::FromRect(r));
  }
  return GetOneOffsetPolygon(outline, gap.GapDist);
}

double TTurvelApiTools::CalcPlateRotation(std::int32_t Direction) {
  switch (Direction) {
    case 0:
    case 3:
      return 0.0;
    case 1:
    case 6:
      return std::numbers::pi / 2.0;
    case 4:
    case 7:
      return std::numbers::pi;
    default:
      return std::numbers::pi * 1.5;
  }
}

std::string TTurvelApiTools::MakeRunFolder(const std::string& WorkFolder) {
  struct stat st{};
  // The test for an empty name also protects pattern.back() below, which needs at least one
  // character.
  if (WorkFolder.empty() || ::stat(WorkFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw ENestError("Remote work folder \"" + WorkFolder + "\" is no folder");
  std::string pattern = WorkFolder;
  if (pattern.back() != '/') pattern += '/';
  pattern += "run-XXXXXX";
  // mkdtemp overwrites the six X in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and never reuses an existing entry.
  if (::mkdtemp(buffer.data()) == nullptr)
    throw ENestError("Remote work folder \"" + WorkFolder + "\": a run folder cannot be made");
  return std::string(buffer.data());
}

void TTurvelApiTools::ClearAndDeleteDir(const std::string& Folder) {
  // A missing folder counts as already deleted, so a repeated call does no harm. A link in place
  // of the folder fails to open and raises.
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    throw ENestError("Remove Dir Error!");
  }
  try {
    ClearFolderAt(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (::rmdir(Folder.c_str()) != 0) throw ENestError("Remove Dir Error!");
}

}  // namespace quorvan
