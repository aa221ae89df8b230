// The command-line program itself: exit codes, the result file, SVG pictures and the error line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"

namespace {

namespace fs = std::filesystem;

struct TRun {
  int Exit = -1;
  std::string Err;
};

// Runs quorvan-nest with the arguments, stderr caught in dir; shell, when given, is a command the
// shell runs first (e.g. "ulimit -f 8; ").
TRun RunNestCliArgs(const std::vector<std::string>& args, const fs::path& dir, const std::string& shell = "") {
  auto quoted = [](const std::string& a) {
    std::string q;
    q += '\'';
    q += a;
    q += '\'';
    return q;
  };
  const fs::path err = dir / "stderr.txt";
  std::string cmd = shell + quoted(QV_NEST_EXE);
  for (const std::string& a : args) {
    cmd += ' ';
    cmd += quoted(a);
  }
  cmd += " >/dev/null 2>";
  cmd += quoted(err.string());
  const int status = std::system(cmd.c_str());
  TRun r;
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  std::stringstream s;
  s << in.rdbuf();
  r.Err = s.str();
  return r;
}

TRun RunNestCli(std::initializer_list<std::string> args, const fs::path& dir) { return RunNestCliArgs(args, dir); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("qv_cli_" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path p = Dir / name;
    std::ofstream(p) << text;
    return p;
  }
  // A copy of the job file without a minute limit: its run ends once the cycles' budget is spent
  // instead of waiting for the --seconds stop.
  fs::path WithoutMinuteLimit(const fs::path& job) const {
    std::ifstream in(job);
    nlohmann::json j = nlohmann::json::parse(in);
    j["param"]["NestTime"] = -1;
    return Write(job.filename().string(), j.dump());
  }
  fs::path Dir;
};

TEST_F(Cli, ExampleNestsIntoResultAndPictures) {
  const fs::path job = fs::path(QV_SOURCE_DIR) / "examples" / "brackets.json";
  const fs::path out = Dir / "result.json";
  const TRun r = RunNestCli({job.string(), "-o", out.string(), "--svg", (Dir / "svg").string(), "--seconds", "30"}, Dir);
  ASSERT_EQ(r.Exit, 0) << r.Err;
  std::ifstream in(out);
  const nlohmann::json result = nlohmann::json::parse(in);
  ASSERT_FALSE(result["plates"].empty());
  std::size_t svgs = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir / "svg")) ++svgs;
  EXPECT_EQ(svgs, result["plates"].size());
  EXPECT_NE(r.Err.find("quorvan-nest: progress: "), std::string::npos);
  // The host's own English progress texts: nothing else but ASCII on stderr.
  EXPECT_TRUE(std::all_of(r.Err.begin(), r.Err.end(), [](char ch) { return static_cast<unsigned char>(ch) < 128; }))
      << r.Err;
  // The engine's diagnostics (the result tree's path queries ask them thousands of times on this
  // job) are not shown without --verbose.
  EXPECT_EQ(r.Err.find("Input May Error"), std::string::npos) << r.Err;
  // The progress follows the best layout so far: its count of placed copies never falls.
  const std::vector<std::string> lines = Lines(r.Err);
  std::int64_t best = -1, shown = 0;
  for (const std::string& line : lines) {
    const std::size_t at = line.find("; best so far: ");
    if (line.rfind("quorvan-nest: progress: cycle ", 0) != 0 || at == std::string::npos) continue;
    const std::int64_t placed = std::stoll(line.substr(at + 15));
    EXPECT_GE(placed, best) << line;
    best = placed;
    ++shown;
  }
  EXPECT_GT(shown, 0) << r.Err;
  // The last line says the layout written.
  const quorvan::TJob j = quorvan::ReadJobFile(job.string());
  const quorvan::TLayoutFigures figures = quorvan::LayoutFigures(result, j);
  EXPECT_GE(figures.Placed, best);
  std::string last = "quorvan-nest: " + quorvan::FiguresText(figures);
  if (figures.Placed < figures.Total) last = "quorvan-nest: the time limit ended the run: " +
                                             quorvan::FiguresText(figures) + ", the rest listed as unplaced";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), last) << r.Err;
}

// The first line counts the job (parts, copies, plate records and their sheets); the last line
// gives the layout's figures also when every copy was placed, with --verbose alike.
TEST_F(Cli, FirstAndLastLinesCountTheJobAndTheLayout) {
  const fs::path job = Write("job.json", R"({"param": {"NestTime": -1},
    "plates": [{"shape": {"width": 100, "height": 100}, "amount": 1},
               {"shape": {"width": 50, "height": 50}, "amount": 0}],
    "parts": [{"id": 1, "amount": 2, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})");
  for (const char* verbose : {"", "--verbose"}) {
    SCOPED_TRACE(verbose);
    std::vector<std::string> args = {job.string(), "-o", (Dir / "out.json").string()};
    if (*verbose != '\0') args.push_back(verbose);
    const TRun r = RunNestCliArgs(args, Dir);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Err);
    ASSERT_GE(lines.size(), 2u) << r.Err;
    EXPECT_EQ(lines.front(), "quorvan-nest: 1 part, 2 copies; 2 plate records, 1 sheet");
    // The start of the job counts nothing: its report is said without a count.
    EXPECT_NE(r.Err.find("\nquorvan-nest: progress: Starting the nesting engine...\n"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("(0/0)"), std::string::npos) << r.Err;
    EXPECT_EQ(lines.back(), "quorvan-nest: 2 of 2 copies placed, 1 sheet, usage 2.0%") << r.Err;
  }
}

TEST_F(Cli, BadInputExitsTwoAndNestingErrorsOne) {
  const std::string plates = R"("plates": [{"shape": {"width": 100, "height": 50}, "amount": 1}])";
  const std::string square = R"("outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]})";
  struct TCase {
    const char* Name;
    std::string Job;  // empty: no job file, a wrong command line
    int Exit;
    std::string Line;  // part of the error output
  };
  const TCase cases[] = {
      {"no parts", "{" + plates + "}", 2, "parts: missing"},
      {"amount -1", "{" + plates + R"(, "parts": [{"id": "L40", "amount": -1, )" + square + "}]}", 2,
       R"(parts[0] (id "L40"): amount: expected an integer >= 0)"},
      {"unknown param", R"({"param": {"PartGap": 2}, )" + plates + R"(, "parts": []})", 2,
       "param: PartGap: unknown parameter"},
      {"not JSON", "{", 2, ".json: "},
      {"RotStep 0", R"({"param": {"RotStep": 0}, )" + plates + R"(, "parts": [{"id": 1, "amount": 1, )" + square +
                        "}]}",
       2, "param: RotStep: expected a number from 1 to 360"},
  };
  for (const TCase& c : cases) {
    const fs::path job = Write("job.json", c.Job);
    const TRun r = RunNestCli({job.string(), "-o", (Dir / "out.json").string()}, Dir);
    EXPECT_EQ(r.Exit, c.Exit) << c.Name << ": " << r.Err;
    EXPECT_NE(r.Err.find(c.Line), std::string::npos) << c.Name << ": " << r.Err;
  }
  // A wrong command line: the usage and exit 2.
  const TRun usage = RunNestCli({Write("job.json", "{}").string()}, Dir);
  EXPECT_EQ(usage.Exit, 2);
  EXPECT_NE(usage.Err.find("usage: quorvan-nest"), std::string::npos);
}

// The output places are checked before nesting and the job is never touched; read errors give the
// system's reason.
TEST_F(Cli, OutputPlacesCheckedBeforeNesting) {
  const std::string jobText = std::string(R"({"plates": [{"shape": {"width": 100, "height": 100}, "amount": 1}],)") +
                              R"( "parts": [{"id": 1, "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [10, 10]]}}]})";
  const fs::path job = Write("job.json", jobText);
  const fs::path existing = Write("picture", "not a folder");
  // Entries that are no regular file: a pipe and a link (to a file and to nothing). (No device here:
  // a fault would replace it when the tests run as root.)
  const fs::path fifo = Dir / "fifo.json", link = Dir / "link.json", dangling = Dir / "dangling.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(existing, link);
  fs::create_symlink(Dir / "nothing", dangling);
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Line;
  };
  const TCase cases[] = {
      {"-o = job", {job.string(), "-o", job.string()}, "-o: \"" + job.string() + "\" is the job file"},
      {"-o = job by another path", {job.string(), "-o", (Dir / "." / "job.json").string()}, "is the job file"},
      {"--svg = a file", {job.string(), "-o", (Dir / "out.json").string(), "--svg", existing.string()},
       "--svg: \"" + existing.string() + "\" is not a folder"},
      {"-o in no folder", {job.string(), "-o", (Dir / "none" / "out.json").string()}, "does not exist"},
      {"-o = a pipe", {job.string(), "-o", fifo.string()}, "-o: \"" + fifo.string() + "\" is no regular file"},
      {"-o = a link", {job.string(), "-o", link.string()}, "-o: \"" + link.string() + "\" is no regular file"},
      {"-o = a dangling link", {job.string(), "-o", dangling.string()}, "is no regular file"},
      {"no job", {(Dir / "none.json").string(), "-o", (Dir / "out.json").string()},
       "none.json: cannot be read: No such file or directory"},
  };
  for (const TCase& c : cases) {
    std::string cmd;
    const TRun r = RunNestCliArgs(c.Args, Dir);
    EXPECT_EQ(r.Exit, 2) << c.Name << ": " << r.Err;
    EXPECT_NE(r.Err.find(c.Line), std::string::npos) << c.Name << ": " << r.Err;
    EXPECT_EQ(r.Err.find(" plate record"), std::string::npos) << c.Name << ": nesting started";
    std::ifstream in(job);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), jobText) << c.Name;
    EXPECT_FALSE(fs::exists(Dir / "out.json")) << c.Name;
  }
  // The entries are as they were.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(link) && fs::is_symlink(dangling));
}

// A full disk while the result is written leaves the earlier result as it was (needs root to mount
// a small tmpfs; skipped where it cannot).
TEST_F(Cli, FullDiskKeepsTheEarlierResult) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
  const fs::path disk = Dir / "disk";
  fs::create_directories(disk);
  const std::string mount = "mount -t tmpfs -o size=64k qv-full " + disk.string() + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs";
  struct TUnmount {
    std::string Cmd;
    ~TUnmount() { [[maybe_unused]] const int rc = std::system(Cmd.c_str()); }
  } unmount{"umount " + disk.string()};
  const fs::path out = disk / "result.json";
  const std::string earlier = R"({"summary": "earlier", "plates": [], "unplaced": []})";
  std::ofstream(out) << earlier;
  {
    // Fill the disk but for a few kilobytes.
    std::ofstream fill(disk / "fill", std::ios::binary);
    const std::string block(1024, 'x');
    for (int i = 0; i < 56 && fill; ++i) fill << block;
  }
  std::string parts;
  for (int i = 0; i < 300; ++i)
    parts += std::string(i ? ", " : "") + R"({"id": )" + std::to_string(i) +
             R"(, "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}})";
  const fs::path job =
      Write("big.json", R"({"param": {"NestTime": -1}, "plates": [{"shape": {"width": 1000, "height": 1000}, "amount": 1}], "parts": [)" + parts + "]}");
  const TRun r = RunNestCli({job.string(), "-o", out.string(), "--seconds", "20"}, Dir);
  EXPECT_EQ(r.Exit, 1) << r.Err;
  EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
  std::ifstream in(out);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), earlier);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(disk)) ++entries;
  EXPECT_EQ(entries, 2u);  // no temporary file left behind
}

// A plate of amount 0 is not offered; a plate whose amount exceeds what the parts fill repeats
// its layout no more often than they can fill it.
TEST_F(Cli, PlateAmountsZeroAndAboveThePartAmounts) {
  const std::string sq = R"("outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]})";
  struct TCase {
    const char* Name;
    std::string Plates;
    std::int32_t Plate, Repeats;
  };
  const TCase cases[] = {
      {"amount 0 beside 1",
       R"({"shape": {"width": 100, "height": 100}, "amount": 0}, {"shape": {"width": 100, "height": 100}, "amount": 1})",
       1, 1},
      {"amount 2, part amount 1", R"({"shape": {"width": 100, "height": 100}, "amount": 2})", 0, 1},
  };
  for (const TCase& c : cases) {
    const fs::path jobFile =
        Write("job.json", R"({"plates": [)" + c.Plates + R"(], "parts": [{"id": 1, "amount": 1, )" + sq + "}]}");
    const fs::path out = Dir / "out.json";
    const TRun r = RunNestCli({jobFile.string(), "-o", out.string()}, Dir);
    ASSERT_EQ(r.Exit, 0) << c.Name << ": " << r.Err;
    std::ifstream in(out);
    const nlohmann::json result = nlohmann::json::parse(in);
    ASSERT_EQ(result["plates"].size(), 1u) << c.Name;
    EXPECT_EQ(result["plates"][0]["plate"], c.Plate) << c.Name;
    EXPECT_EQ(result["plates"][0]["amount"], c.Repeats) << c.Name;
    EXPECT_EQ(result["plates"][0]["parts"].size(), 1u) << c.Name;
    EXPECT_TRUE(result["unplaced"].empty()) << c.Name;
    const quorvan::TJob job = quorvan::ReadJobFile(jobFile.string());
    EXPECT_EQ(quorvan::CheckResult(job, result), std::vector<std::string>()) << c.Name;
  }
}

// The bench switch of the regular nesters: the run still nests every part, and the layout checks.
TEST_F(Cli, NoRegularNestsTheExampleAndChecks) {
  const fs::path jobFile = WithoutMinuteLimit(fs::path(QV_SOURCE_DIR) / "examples" / "rectangles.json");
  const fs::path out = Dir / "out.json";
  const TRun r = RunNestCli({jobFile.string(), "-o", out.string(), "--no-regular", "--seconds", "30"}, Dir);
  ASSERT_EQ(r.Exit, 0) << r.Err;
  std::ifstream in(out);
  const nlohmann::json result = nlohmann::json::parse(in);
  ASSERT_FALSE(result["plates"].empty());
  const quorvan::TJob job = quorvan::ReadJobFile(jobFile.string());
  EXPECT_EQ(quorvan::CheckResult(job, result), std::vector<std::string>());
}

// The cut list of the block-modes bench, run with the block modes on and off: both
// layouts pass the checker. Without a minute limit the run ends once its budget is spent (well
// under a second in a release build); the limit leaves room for sanitizer builds, whose first fit alone can take
// several seconds.
TEST_F(Cli, BlockModesCutListChecksEitherWay) {
  const fs::path jobFile = WithoutMinuteLimit(fs::path(QV_SOURCE_DIR) / "bench" / "block_jobs" / "cut_list.json");
  const quorvan::TJob job = quorvan::ReadJobFile(jobFile.string());
  for (const bool modes : {true, false}) {
    const fs::path out = Dir / "out.json";
    std::vector<std::string> args = {jobFile.string(), "-o", out.string(), "--seconds", "60"};
    if (!modes) args.push_back("--no-block-modes");
    const TRun r = RunNestCliArgs(args, Dir);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    std::ifstream in(out);
    const nlohmann::json result = nlohmann::json::parse(in);
    ASSERT_FALSE(result["plates"].empty());
    // Identical consecutive sheets come back as one record of several copies, which the checker
    // counts against the single sheet of that record; that count is left out here.
    std::vector<std::string> faults;
    for (const std::string& f : quorvan::CheckResult(job, result))
      if (f.find(" available") == std::string::npos) faults.push_back(f);
    EXPECT_EQ(faults, std::vector<std::string>()) << modes;
  }
}

// -o never names a file the job reads (its DXF outlines, by any spelling or link) nor a file the
// pictures take; the pictures replace no file the job reads. Nothing is nested and nothing changes.
TEST_F(Cli, OutputNamingAnInputOrAPictureIsRefused) {
  const fs::path examples = fs::path(QV_SOURCE_DIR) / "examples";
  fs::copy_file(examples / "flange-dxf.json", Dir / "job.json");
  fs::copy_file(examples / "flange.dxf", Dir / "flange.dxf");
  fs::create_directories(Dir / "sv");
  fs::copy_file(examples / "flange.dxf", Dir / "sv" / "plate-3.svg");
  // The same job reading its outline through a link, and from a name in the pictures' folder.
  fs::create_symlink(Dir / "flange.dxf", Dir / "link.dxf");
  std::ifstream in(Dir / "job.json");
  const nlohmann::json job = nlohmann::json::parse(in);
  nlohmann::json viaLink = job, inPictures = job;
  viaLink["parts"][0]["dxf"] = "link.dxf";
  inPictures["parts"][0]["dxf"] = "sv/plate-3.svg";
  const fs::path linkJob = Write("link-job.json", viaLink.dump()), picturesJob = Write("sv-job.json", inPictures.dump());
  const std::string dxf = R"(the DXF file of parts[0] (id "FL-DXF"))";
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Line;
  };
  const std::string jobFile = (Dir / "job.json").string(), sv = (Dir / "sv").string();
  const TCase cases[] = {
      {"-o = the DXF file", {jobFile, "-o", (Dir / "flange.dxf").string()}, "\" is " + dxf},
      {"-o = the DXF file by another path", {jobFile, "-o", (Dir / "sv" / ".." / "flange.dxf").string()}, dxf},
      {"-o = the file a DXF link names", {linkJob.string(), "-o", (Dir / "flange.dxf").string()}, dxf},
      {"-o = a picture", {jobFile, "-o", (Dir / "sv" / "plate-0.svg").string(), "--svg", sv},
       "-o: \"" + (Dir / "sv" / "plate-0.svg").string() + "\" is a file the pictures of --svg \"" + sv + "\" take"},
      {"-o = a picture, the folder spelled otherwise",
       {jobFile, "-o", (Dir / "sv" / "plate-12.svg").string(), "--svg", (Dir / "." / "sv" / "").string()},
       "is a file the pictures of --svg"},
      {"a picture = the DXF file", {picturesJob.string(), "-o", (Dir / "out.json").string(), "--svg", sv},
       "--svg: the pictures in \"" + sv + "\" would replace " + dxf},
  };
  const std::string dxfText = [&] {
    std::ifstream f(Dir / "flange.dxf");
    std::stringstream t;
    t << f.rdbuf();
    return t.str();
  }();
  for (const TCase& c : cases) {
    const TRun r = RunNestCliArgs(c.Args, Dir);
    EXPECT_EQ(r.Exit, 2) << c.Name << ": " << r.Err;
    EXPECT_NE(r.Err.find(c.Line), std::string::npos) << c.Name << ": " << r.Err;
    EXPECT_EQ(r.Err.find("parts, "), std::string::npos) << c.Name << ": nesting started";
    for (const fs::path& f : {Dir / "flange.dxf", Dir / "sv" / "plate-3.svg"}) {
      std::ifstream now(f);
      std::stringstream t;
      t << now.rdbuf();
      EXPECT_EQ(t.str(), dxfText) << c.Name << ": " << f;
    }
    EXPECT_FALSE(fs::exists(Dir / "out.json")) << c.Name;
    EXPECT_FALSE(fs::exists(Dir / "sv" / "plate-0.svg")) << c.Name;
  }
  // Other names in the pictures' folder are the user's own.
  const TRun ok = RunNestCli({jobFile, "-o", (Dir / "sv" / "plate-01.svg").string(), "--svg", sv}, Dir);
  ASSERT_EQ(ok.Exit, 0) << ok.Err;
  EXPECT_TRUE(fs::exists(Dir / "sv" / "plate-0.svg"));
  std::ifstream result(Dir / "sv" / "plate-01.svg");
  EXPECT_FALSE(nlohmann::json::parse(result)["plates"].empty());
}

// The pictures' refusal resolves links: a DXF file the job names through a link whose target bears
// a picture's name in the --svg folder is refused, and the user's drawing stays.
TEST_F(Cli, PicturesReplaceNoDrawingNamedThroughALink) {
  const fs::path examples = fs::path(QV_SOURCE_DIR) / "examples";
  std::ifstream in(examples / "flange-dxf.json");
  nlohmann::json job = nlohmann::json::parse(in);
  fs::create_directories(Dir / "pics");
  fs::copy_file(examples / "flange.dxf", Dir / "pics" / "plate-0.svg");
  fs::create_symlink(Dir / "pics" / "plate-0.svg", Dir / "part.dxf");
  job["parts"][0]["dxf"] = "part.dxf";
  const fs::path jobFile = Write("job.json", job.dump());
  const TRun r = RunNestCli({jobFile.string(), "-o", (Dir / "out.json").string(), "--svg", (Dir / "pics").string()}, Dir);
  EXPECT_EQ(r.Exit, 2) << r.Err;
  EXPECT_NE(r.Err.find("--svg: the pictures in \"" + (Dir / "pics").string() +
                       R"(" would replace the DXF file of parts[0] (id "FL-DXF") ")" + (Dir / "part.dxf").string() +
                       "\""),
            std::string::npos)
      << r.Err;
  std::ifstream drawing(Dir / "pics" / "plate-0.svg"), original(examples / "flange.dxf");
  std::stringstream now, was;
  now << drawing.rdbuf();
  was << original.rdbuf();
  EXPECT_EQ(now.str(), was.str());
  EXPECT_FALSE(fs::exists(Dir / "out.json"));
}

// A run that places nothing writes nothing, so an earlier result stays, and stderr says why: each
// part that fits no plate, each that Priority -1 keeps out.
TEST_F(Cli, RunThatPlacesNothingKeepsTheEarlierResult) {
  const fs::path job = Write("job.json", R"({"param": {"OptimizeCount": 1},
    "plates": [{"shape": {"width": 100, "height": 50}, "amount": 1}],
    "parts": [{"id": "L", "amount": 2, "outline": {"outer": [[0, 0], [150, 0], [150, 10], [0, 10]]}},
              {"id": "T", "amount": 1, "outline": {"outer": [[0, 0], [20, 0], [20, 80], [0, 80]]},
               "NotFreeRotate": true},
              {"id": "S", "amount": 1, "Priority": -1, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})");
  const fs::path out = Write("result.json", "earlier result\n");
  const TRun r = RunNestCli({job.string(), "-o", out.string(), "--svg", (Dir / "svg").string()}, Dir);
  EXPECT_EQ(r.Exit, 1) << r.Err;
  for (const std::string line : {"quorvan-nest: parts[0] (id \"L\"): fits no plate\n",
                                 "quorvan-nest: parts[1] (id \"T\"): fits no plate\n",
                                 "quorvan-nest: parts[2] (id \"S\"): Priority -1 keeps the part out of the nesting\n",
                                 "quorvan-nest: error: nothing was placed; no result written\n"})
    EXPECT_NE(r.Err.find(line), std::string::npos) << line << r.Err;
  std::ifstream in(out);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), "earlier result\n");
  EXPECT_TRUE(fs::is_empty(Dir / "svg"));
}

// --seconds takes a number above 0 and at most 2000000; --packer takes none.
TEST_F(Cli, SecondsOutsideTheirRangeAndWithThePackerAreRefused) {
  const fs::path job = Write("job.json", R"({"param": {"OptimizeCount": 1, "NestTime": -1},
    "plates": [{"shape": {"width": 100, "height": 50}, "amount": 1}],
    "parts": [{"id": 1, "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})");
  const fs::path out = Dir / "out.json";
  // Plain decimal numbers only: no exponent, sign, hexadecimal form, blank or decimal comma.
  for (const std::string s : {"9e9", "1e10", "1e300", "2000000.5", "0", "-0", "-1", "nan", "inf", "10s", "0x10",
                              " 5", "5 ", "\t5", "+5", "1e1", "1,5", ".", "1.2.3", "0.000"}) {
    const TRun r = RunNestCli({job.string(), "-o", out.string(), "--seconds", s}, Dir);
    EXPECT_EQ(r.Exit, 2) << s << ": " << r.Err;
    EXPECT_EQ(r.Err, "quorvan-nest: --seconds: expected a decimal number above 0 and at most 2000000, not \"" + s +
                         "\"\n");
    EXPECT_FALSE(fs::exists(out)) << s;
  }
  for (const std::string s : {"1", "0.5"}) {
    const TRun r = RunNestCli({job.string(), "-o", out.string(), "--packer", "--seconds", s}, Dir);
    EXPECT_EQ(r.Exit, 2) << s << ": " << r.Err;
    EXPECT_EQ(r.Err, "quorvan-nest: --packer: takes no --seconds (the packer cannot be stopped)\n");
    EXPECT_FALSE(fs::exists(out)) << s;
  }
  // The longest limit is a limit like any other, and so is a fraction written without its 0.
  for (const std::string s : {"2000000", ".5"}) {
    fs::remove(out);
    const TRun r = RunNestCli({job.string(), "-o", out.string(), "--seconds", s}, Dir);
    EXPECT_EQ(r.Exit, 0) << s << ": " << r.Err;
    EXPECT_TRUE(fs::exists(out)) << s;
  }
}

// A picture that cannot be written leaves the earlier result as it was: a folder in a picture's
// place is refused before nesting; a picture that fails once the nesting is done (its path longer
// than the system takes) fails the run before the result is written.
TEST_F(Cli, PictureThatCannotBeWrittenKeepsTheEarlierResult) {
  const fs::path job = Write("job.json", R"({"param": {"OptimizeCount": 1, "NestTime": -1},
    "plates": [{"shape": {"width": 100, "height": 50}, "amount": 1}],
    "parts": [{"id": 1, "amount": 2, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})");
  const fs::path out = Write("result.json", "earlier result\n");
  auto unchanged = [&] {
    std::ifstream in(out);
    std::stringstream now;
    now << in.rdbuf();
    return now.str() == "earlier result\n";
  };
  fs::create_directories(Dir / "sv" / "plate-0.svg");
  const TRun folder = RunNestCli({job.string(), "-o", out.string(), "--svg", (Dir / "sv").string()}, Dir);
  EXPECT_EQ(folder.Exit, 2) << folder.Err;
  EXPECT_NE(folder.Err.find("--svg: \"" + (Dir / "sv" / "plate-0.svg").string() + "\" is a folder where a picture goes"),
            std::string::npos)
      << folder.Err;
  EXPECT_EQ(folder.Err.find(" plate record"), std::string::npos) << "nesting started";
  EXPECT_TRUE(unchanged());
  EXPECT_TRUE(fs::is_directory(Dir / "sv" / "plate-0.svg"));
  // Folders of other names are the user's own.
  fs::remove(Dir / "sv" / "plate-0.svg");
  fs::create_directories(Dir / "sv" / "plate-00.svg");
  const TRun others = RunNestCli({job.string(), "-o", (Dir / "other.json").string(), "--svg", (Dir / "sv").string()}, Dir);
  EXPECT_EQ(others.Exit, 0) << others.Err;
  EXPECT_TRUE(fs::is_regular_file(Dir / "sv" / "plate-0.svg"));
  // A picture folder whose path leaves no room for a picture's name (4084 bytes and more, beside
  // the 4095 a path may have).
  fs::path deep = Dir;
  while (deep.string().size() < 4084 - 201) deep /= std::string(200, 'd');
  deep /= std::string(4084 - deep.string().size() - 1, 'e');
  ASSERT_EQ(deep.string().size(), 4084u);
  fs::create_directories(deep);
  const TRun late = RunNestCli({job.string(), "-o", out.string(), "--svg", deep.string()}, Dir);
  EXPECT_EQ(late.Exit, 1) << late.Err;
  EXPECT_NE(late.Err.find("cannot be written: File name too long"), std::string::npos) << late.Err;
  EXPECT_TRUE(unchanged());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir)) ++entries;
  EXPECT_EQ(entries, 6u);  // job, result, sv, other.json, stderr and the deep folder: no temporary file
}

// -o takes any name the file system takes: its temporary file beside it (a longer name) is cut
// short to fit, a character of several bytes whole.
TEST_F(Cli, LongestOutputNameIsWritten) {
  const fs::path job = Write("job.json", R"({"param": {"OptimizeCount": 1, "NestTime": -1},
    "plates": [{"shape": {"width": 100, "height": 50}, "amount": 1}],
    "parts": [{"id": 1, "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})");
  for (const std::string& name : {std::string(255, 'r'), std::string(242, 'r'), std::string(240, 'r') + "\xc3\xa9\xc3\xa9" +
                                      std::string(11, 'r')}) {
    const fs::path out = Dir / name;
    const TRun r = RunNestCli({job.string(), "-o", out.string()}, Dir);
    EXPECT_EQ(r.Exit, 0) << name.size() << ": " << r.Err;
    std::ifstream in(out);
    EXPECT_FALSE(nlohmann::json::parse(in, nullptr, false).is_discarded()) << name.size();
    fs::remove(out);
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir)) ++entries;
  EXPECT_EQ(entries, 2u);  // the job and stderr: no temporary file left
}

// The line of the pictures counts them as one or many (a part on each of as many plates).
TEST_F(Cli, PicturesLineCountsOneAndMany) {
  const std::string square = R"("outline": {"outer": [[0, 0], [90, 0], [90, 90], [0, 90]]})";
  for (const int copies : {1, 2, 3}) {
    const fs::path job = Write("job.json", R"({"param": {"OptimizeCount": 1, "NestTime": -1},
      "plates": [{"shape": {"width": 100, "height": 100}, "amount": 1},
                 {"shape": {"width": 110, "height": 100}, "amount": 1},
                 {"shape": {"width": 120, "height": 100}, "amount": 1}],
      "parts": [{"id": 1, "amount": )" + std::to_string(copies) + ", " + square + "}]}");
    const fs::path svg = Dir / ("svg" + std::to_string(copies));
    const TRun r = RunNestCli({job.string(), "-o", (Dir / "out.json").string(), "--svg", svg.string()}, Dir);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    const std::string line = "quorvan-nest: " + std::to_string(copies) + (copies == 1 ? " SVG file in " : " SVG files in ") +
                             svg.string() + "\n";
    EXPECT_NE(r.Err.find(line), std::string::npos) << line << r.Err;
    EXPECT_TRUE(fs::exists(svg / ("plate-" + std::to_string(copies - 1) + ".svg"))) << r.Err;
  }
}

// -o and the pictures take any path the system takes, however long their folder's path: the
// temporary files are named in their folders. The result keeps the mode of the file it replaces.
TEST_F(Cli, LongestOutputPathsAreWritten) {
  const fs::path job = Write("job.json", R"({"param": {"OptimizeCount": 1, "NestTime": -1},
    "plates": [{"shape": {"width": 100, "height": 50}, "amount": 1}],
    "parts": [{"id": 1, "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})");
  // A folder of length bytes under the test's folder, named by what it is for.
  auto deep = [&](const std::string& what, std::size_t length) {
    std::string d = (Dir / what).string();
    while (length - d.size() > 202) d += "/" + std::string(200, 'd');
    d += "/" + std::string(length - d.size() - 1, 'e');
    fs::create_directories(d);
    return d;
  };
  struct TCase {
    std::size_t Output;  // bytes of the -o path
    std::size_t Svg;     // bytes of the --svg folder, 0: none
  };
  for (const TCase c : {TCase{4088, 0}, TCase{4095, 0}, TCase{4090, 4083}, TCase{300, 4083}}) {
    const std::string label = std::to_string(c.Output) + ", " + std::to_string(c.Svg);
    const std::string out = deep("o" + std::to_string(c.Output) + "-" + std::to_string(c.Svg), c.Output - 7) + "/r.json";
    ASSERT_EQ(out.size(), c.Output);
    std::ofstream(out) << "earlier result\n";
    ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
    std::vector<std::string> args{job.string(), "-o", out};
    std::string svg;
    if (c.Svg > 0) {
      svg = deep("s" + std::to_string(c.Output), c.Svg);
      args.insert(args.end(), {"--svg", svg});
    }
    const TRun r = RunNestCliArgs(args, Dir);
    EXPECT_EQ(r.Exit, 0) << label << ": " << r.Err;
    std::ifstream in(out);
    EXPECT_FALSE(nlohmann::json::parse(in, nullptr, false).is_discarded()) << label;
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << label;
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(fs::path(out).parent_path())) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"r.json"}) << label << ": no temporary file is left";
    if (c.Svg > 0) {
      entries.clear();
      for (const auto& e : fs::directory_iterator(svg)) entries.push_back(e.path().filename());
      EXPECT_EQ(entries, std::vector<std::string>{"plate-0.svg"}) << label;
      EXPECT_NE(r.Err.find("quorvan-nest: 1 SVG file in " + svg + "\n"), std::string::npos) << label;
    }
  }
}

// Under a file-size limit below the result's size (but above the pictures' and stderr's), the
// result fails as "File too large" (not ended by SIGXFSZ): exit 1, the earlier result as it was,
// no temporary file left. The pictures, written first, are the new ones.
TEST_F(Cli, FileSizeLimitKeepsTheEarlierResultBesideTheNewPictures) {
  const fs::path job = Write("job.json", R"({"param": {"OptimizeCount": 1, "NestTime": -1, "PartGapDist": 1},
    "plates": [{"shape": {"width": 100, "height": 100}, "amount": 1}],
    "parts": [{"id": "square", "amount": 40, "outline": {"outer": [[0, 0], [5, 0], [5, 5], [0, 5]]}}]})");
  // The sizes the run writes, without a limit.
  const fs::path first = Dir / "first.json";
  const TRun free = RunNestCli({job.string(), "-o", first.string(), "--svg", (Dir / "svg1").string()}, Dir);
  ASSERT_EQ(free.Exit, 0) << free.Err;
  const std::uintmax_t result = fs::file_size(first), picture = fs::file_size(Dir / "svg1" / "plate-0.svg");
  // The shell's limit counts blocks of 512 bytes; stderr gets the error line more.
  const std::uintmax_t blocks = (std::max<std::uintmax_t>(picture, free.Err.size() + 600) + 511) / 512;
  ASSERT_LT(blocks * 512, result) << "the job's result is too small for the test";
  fs::remove_all(Dir / "svg1");
  fs::remove(first);

  const fs::path out = Write("result.json", "earlier result\n");
  const fs::path svg = Dir / "svg";
  fs::create_directories(svg);
  std::ofstream(svg / "plate-0.svg") << "earlier picture\n";
  const TRun r = RunNestCliArgs({job.string(), "-o", out.string(), "--svg", svg.string()}, Dir,
                                "ulimit -f " + std::to_string(blocks) + "; ");
  EXPECT_EQ(r.Exit, 1) << r.Err;
  EXPECT_NE(r.Err.find("quorvan-nest: error: the result file \"" + out.string() + "\" cannot be written: File too large\n"),
            std::string::npos)
      << r.Err;
  std::ifstream in(out);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), "earlier result\n");
  std::ifstream pictureIn(svg / "plate-0.svg");
  std::stringstream pictureNow;
  pictureNow << pictureIn.rdbuf();
  EXPECT_EQ(pictureNow.str().rfind("<svg ", 0), 0u) << "the new picture";
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(Dir)) entries.push_back(e.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"job.json", "result.json", "stderr.txt", "svg"}));
  entries.clear();
  for (const auto& e : fs::directory_iterator(svg)) entries.push_back(e.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"plate-0.svg"});
}

// Messages that name the time limit name it as the user gave it, not as the seconds left once the
// job was read nor in another notation. The job takes far longer than its limit to place a first
// copy (many distinct outlines of many points at many angles): the limit ends every run before.
TEST_F(Cli, TimeLimitMessagesNameTheSecondsAsGiven) {
  nlohmann::json parts = nlohmann::json::array();
  for (int k = 0; k < 30; ++k) {
    nlohmann::json outer = nlohmann::json::array();
    for (int i = 0; i < 120; ++i) {
      const double angle = 2.0 * 3.14159265358979 * i / 120.0, radius = (i % 2 == 0 ? 20.0 : 12.0) + k % 7;
      outer.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    parts.push_back({{"id", k}, {"amount", 3}, {"outline", {{"outer", outer}}}});
  }
  const nlohmann::json job{{"param", {{"AngleStep", 1}, {"PartGapDist", 1}}},
                           {"plates", {{{"shape", {{"width", 1000}, {"height", 500}}}, {"amount", 1}}}},
                           {"parts", parts}};
  const fs::path file = Write("job.json", job.dump());
  const fs::path out = Write("result.json", "earlier result\n");
  for (const std::string s : {".001", "0.001", "0.0010", "00.001"}) {
    const TRun r = RunNestCli({file.string(), "-o", out.string(), "--seconds", s}, Dir);
    EXPECT_EQ(r.Exit, 1) << s << ": " << r.Err;
    const std::vector<std::string> lines = Lines(r.Err);
    ASSERT_FALSE(lines.empty()) << s;
    const std::string head = "quorvan-nest: error: the time limit of " + s + " s ";
    EXPECT_TRUE(lines.back() == head + "ended the run before any copy was placed; no result written" ||
                lines.back() == head + "passed while the job was checked; no result written")
        << s << ": " << r.Err;
    std::ifstream in(out);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), "earlier result\n") << s;
  }
}

}  // namespace
