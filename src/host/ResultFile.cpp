/*
 * Turns a nesting result into the JSON of the result file, then derives the summary figures and
 * the SVG pictures from that JSON. ResultToJson comes first, because LayoutFigures and
 * WriteResultSvgs read only its output and never the TNestResult. Both resolve plate indexes and
 * outlines against the job, so they need the same job the JSON was made from. PlacedOutline turns
 * a recorded placement back into geometry for the pictures and for other callers. The functions
 * share no mutable state.
 */
#include "host/ResultFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <vector>

#include "host/ResultChecker.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

using json = nlohmann::json;

namespace {

// Indexed by the ordinal of TResultStatus, so the order here has to follow that enumeration, and
// the length has to match the loop bound in StatusFlagNames.
const char* const StatusNames[8] = {"rsUnknownStrategy", "rsNoPlates",  "rsSmallPlate",  "rsNotEnoughParts",
                                    "rsNoParts",         "rsCustomStop", "rsCollision", "rsNestError"};

// Accepts either the host's own plate or an object whose direct source is one; it looks a single
// step back, not along a chain. The pointer returned owns nothing and lasts only as long as
// another owner, such as the job, keeps the plate.
const THostSpace* HostSpaceOf(const std::shared_ptr<INestSpace>& space) {
  if (space == nullptr) return nullptr;
  if (auto* s = dynamic_cast<const THostSpace*>(space.get())) return s;
  auto source = space->GetSource();
  return source == nullptr ? nullptr : dynamic_cast<const THostSpace*>(source.get());
}

const THostPart* HostPartOf(const std::shared_ptr<INestPart>& part) {
  if (part == nullptr) return nullptr;
  if (auto* p = dynamic_cast<const THostPart*>(part.get())) return p;
  auto source = part->GetSource();
  return source == nullptr ? nullptr : dynamic_cast<const THostPart*>(source.get());
}

// Brings an angle into [0, 360). fmod keeps the sign, so -pi/2 gives -90 and then 270. A tiny
// negative angle would come out as 360 or just below it after the addition, and the last test
// turns that into 0.
double Degrees(double radian) {
  double d = std::fmod(radian * 180.0 / std::numbers::pi, 360.0);
  if (d < 0.0) d += 360.0;
  if (d >= 360.0 - 1e-9) d = 0.0;
  return d;
}

std::string Num(double v) {
  std::ostringstream s;
  s.precision(10);
  s << v;
  return s.str();
}

// Puts every ring into one path as its own closed subpath. Together with the evenodd fill rule at
// the caller, this leaves the holes of a part unfilled.
std::string PathData(const TVHPolygon& poly) {
  std::ostringstream d;
  d.precision(10);
  for (const TVPolyline2D& ring : poly.Rings()) {
    for (std::size_t i = 0; i < ring.Count(); ++i) d << (i == 0 ? 'M' : 'L') << ring[i].x << ' ' << ring[i].y << ' ';
    d << "Z ";
  }
  return d.str();
}

}  // namespace

json StatusFlagNames(const TResultStatusSet& status) {
  json flags = json::array();
  for (int i = 0; i < 8; ++i)
    if (status.Contains(static_cast<TResultStatus>(i))) flags.push_back(StatusNames[i]);
  return flags;
}

// The order of the steps matters: mirror, turn, move. With mirroring, 90 degrees and a move by
// (10, 0), the point (1, 2) goes to (1, -2), then (2, 1), then (12, 1). The work is done on a
// copy, so the job's outline stays as it was.
TVHPolygon PlacedOutline(const TVHPolygon& outline, double x, double y, double rotationDeg, bool mirrored) {
  TVHPolygon placed = outline;
  if (mirrored) placed.MirrorX();
  placed.Rotate(rotationDeg * std::numbers::pi / 180.0);
  placed.Move(TPoint2D(x, y));
  return placed;
}

json ResultToJson(const TNestResult& result, const TJob& job) {
  json out;
  out["summary"] = result.AbstractInfo()->ToString();
  out["status"] = {{"IsNoResult", result.FResultStatus.IsNoResult},
                   {"flags", StatusFlagNames(result.FResultStatus.Status)}};
  // Copies placed so far, indexed by the part's FIndex, which therefore has to be its position in
  // job.Parts.
  std::vector<std::int64_t> placed(job.Parts.size(), 0);
  json plates = json::array();
  for (std::int32_t k = 0; k < result.Count(); ++k) {
    const TNestedPlateResult& rec = *result[k];
    const THostSpace* space = HostSpaceOf(rec.Space);
    if (space == nullptr) throw ENestError("Result plate " + std::to_string(k) + ": space of no job plate");
    json parts = json::array();
    double area = 0.0;
    for (std::size_t i = 0; i < rec.NestedParts.size(); ++i) {
      const TNestedPartResult& np = *rec.NestedParts[i];
      const THostPart* part = HostPartOf(np.FPart);
      if (part == nullptr)
        throw ENestError("Result plate " + std::to_string(k) + ": placement " + std::to_string(i) +
                         ": part of no job part");
      // A record cut several times places its parts on each sheet: two placements of a part in a
      // record with amount 3 count as 6 copies. The area below is summed for one sheet only, so
      // usage does not depend on the amount.
      placed[part->FIndex] += rec.Amount;
      area += part->FOutline.Area();
      parts.push_back({{"part", part->FId},
                       {"x", np.FTranslation.x},
                       {"y", np.FTranslation.y},
                       {"rotation", Degrees(np.FRotation)},
                       {"mirrored", np.FMirrored}});
    }
    const double plateArea = space->FOutline.Area();
    plates.push_back({{"plate", space->FIndex},
                      {"amount", rec.Amount},
                      {"usage", plateArea > 0.0 ? area / plateArea : 0.0},
                      {"parts", std::move(parts)}});
  }
  out["plates"] = std::move(plates);
  json unplaced = json::array();
  for (const auto& part : job.Parts) {
    const std::int64_t left = part->FAmount - placed[part->FIndex];
    // A part placed as often as asked, or more often, is not listed.
    if (left > 0) unplaced.push_back({{"part", part->FId}, {"amount", left}});
  }
  out["unplaced"] = std::move(unplaced);
  return out;
}

TLayoutFigures LayoutFigures(const json& result, const TJob& job) {
  TLayoutFigures f;
  for (const auto& part : job.Parts) f.Total += part->FAmount;
  std::int64_t left = 0;
  for (const json& u : result.at("unplaced")) left += u.at("amount").get<std::int64_t>();
  // Since surplus copies never appear under "unplaced", Placed cannot exceed Total for JSON from
  // ResultToJson.
  f.Placed = f.Total - left;
  double placedArea = 0.0, sheetArea = 0.0;
  for (const json& rec : result.at("plates")) {
    const std::int64_t amount = rec.at("amount").get<std::int64_t>();
    const std::size_t idx = rec.at("plate").get<std::size_t>();
    if (idx >= job.Plates.size()) throw ENestError("Result plate: space of no job plate");
    const double area = static_cast<double>(amount) * job.Plates[idx]->FOutline.Area();
    f.Sheets += amount;
    sheetArea += area;
    // Weights each record's usage by its sheet area. Two sheets of area 100 at 0.8 and one of area
    // 50 at 0.5 give 185 / 250 = 0.74, where a plain mean over the sheets would give 0.7.
    placedArea += area * rec.at("usage").get<double>();
  }
  f.Usage = sheetArea > 0.0 ? placedArea / sheetArea : 0.0;
  return f;
}

std::string FiguresText(const TLayoutFigures& f) {
  char usage[32];
  std::snprintf(usage, sizeof usage, "%.1f%%", 100.0 * f.Usage);
  return std::to_string(f.Placed) + " of " + std::to_string(f.Total) + " copies placed, " +
         std::to_string(f.Sheets) + (f.Sheets == 1 ? " sheet" : " sheets") + ", usage " + usage;
}

int WriteResultSvgs(const json& result, const TJob& job, const std::string& dir) {
  std::error_code ec;
  // The error code keeps this call from throwing; whether the folder exists afterwards decides, so
  // a folder already there is fine.
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) throw ENestError("SVG folder \"" + dir + "\" cannot be made");
  int written = 0;
  const json& plates = result.at("plates");
  for (std::size_t k = 0; k < plates.size(); ++k) {
    const json& rec = plates[k];
    const std::size_t idx = rec.at("plate").get<std::size_t>();
    if (idx >= job.Plates.size()) throw ENestError("Result plate " + std::to_string(k) + ": space of no job plate");
    const THostSpace& plate = *job.Plates[idx];
    const TRect2D box = plate.FOutline.BoundBox();
    const double longest = std::max(box.xmax - box.xmin, box.ymax - box.ymin);
    const double pad = 0.02 * longest;
    std::vector<TVHPolygon> placed;
    double smallest = longest;  // the shorter side of the smallest placed part's box
    for (const json& p : rec.at("parts")) {
      const THostPart* part = job.FindPart(p.at("part"));
      // A part id the job does not know is left out of the picture instead of ending the run.
      if (part == nullptr) continue;
      placed.push_back(PlacedOutline(part->FOutline, p.value("x", 0.0), p.value("y", 0.0), p.value("rotation", 0.0),
                                     p.value("mirrored", false)));
      const TRect2D b = placed.back().BoundBox();
      smallest = std::min(smallest, std::min(b.xmax - b.xmin, b.ymax - b.ymin));
    }
    // The strokes scale with what is drawn: a fortieth of the smallest part, no wider than 1/400 of
    // the plate and no thinner than 1/100000 of it, so that small parts and the gaps between them
    // show. The natural size gives the smallest part 20 pixels, the picture 800 to 4000 pixels.
    const double stroke = std::clamp(smallest / 40.0, longest * 1e-5, pad / 8.0);
    const double viewW = box.xmax - box.xmin + 2 * pad, viewH = box.ymax - box.ymin + 2 * pad;
    const double viewLongest = std::max(viewW, viewH);
    // With a view 1040 long and a smallest part of 10, this gives 2080 pixels, or 2 per unit; a
    // smallest part of 100 would give 208 and is raised to 800. The inner max keeps a part box
    // without width or height from dividing by zero.
    const double pixels = std::clamp(20.0 * viewLongest / std::max(smallest, longest * 1e-9), 800.0, 4000.0);
    const double perUnit = pixels / viewLongest;
    // After the flip, a plate from y = 0 to 500 lies between -500 and 0, which is why the view box
    // starts at -ymax - pad.
    std::ostringstream svg;
    // y runs up in the model: the group flips it about the box.
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(std::ceil(viewW * perUnit)) << "\" height=\""
        << Num(std::ceil(viewH * perUnit)) << "\" viewBox=\"" << Num(box.xmin - pad) << " " << Num(-box.ymax - pad)
        << " " << Num(viewW) << " " << Num(viewH) << "\">\n";
    svg << "<g transform=\"scale(1,-1)\" stroke-width=\"" << Num(stroke) << "\">\n";
    // Later paths cover earlier ones, so the plate goes first, then the dashed usable area, then
    // the parts.
    svg << "<path d=\"" << PathData(plate.FOutline)
        << "\" fill=\"#e8e8e8\" fill-rule=\"evenodd\" stroke=\"#404040\"/>\n";
    for (const TVHPolygon& usable : UsableArea(plate))
      svg << "<path d=\"" << PathData(usable) << "\" fill=\"none\" stroke=\"#808080\" stroke-dasharray=\""
          << Num(4 * stroke) << "\"/>\n";
    for (const TVHPolygon& p : placed)
      svg << "<path d=\"" << PathData(p) << "\" fill=\"#4a90d9\" fill-opacity=\"0.8\" fill-rule=\"evenodd\" "
          << "stroke=\"#1d4f8a\"/>\n";
    svg << "</g>\n</svg>\n";
    // Numbered by record, not by job plate, so two layouts on the same plate get separate files.
    const std::filesystem::path file = std::filesystem::path(dir) / ("plate-" + std::to_string(k) + ".svg");
    // The whole picture is built in memory before the file is touched. An empty answer means
    // success; on failure, pictures written for earlier records stay in the folder.
    const std::string error = ReplaceFile(file.string(), svg.str());
    if (!error.empty()) throw ENestError("SVG file \"" + file.string() + "\" cannot be written: " + error);
    ++written;
  }
  return written;
}

}  // namespace quorvan
