// quorvan-nest: the command-line host.
//
//   quorvan-nest JOB.json -o RESULT.json [--svg DIR] [--seconds S]
//   quorvan-nest JOB.json --print-param
//
// Reads the job file (see host/HostJob.h), nests it and writes the result file (host/ResultFile.h)
// and, with --svg, one SVG picture per plate record into DIR. --seconds stops the nesting after S
// seconds with the best layout found. --print-param prints the effective parameter record of the
// job (its "param" over the defaults) as indented JSON instead of nesting. Progress lines go to
// stderr.
// Exit codes: 0 done; 1 a nesting or output error (its text on stderr); 2 bad input (a line naming
// the field and the part or plate) or a wrong command line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "host/HostJob.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "platform/rtl/NestError.h"

namespace {

using namespace quorvan;

constexpr const char* Usage =
    "usage: quorvan-nest JOB.json -o RESULT.json [--svg DIR] [--seconds S]\n"
    "       quorvan-nest JOB.json --print-param\n";

struct TOptions {
  std::string Job, Output, SvgDir;
  double Seconds = 0.0;
  bool PrintParam = false;
};

bool ParseOptions(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
      into = argv[++i];
      return true;
    };
    if (a == "-o") {
      if (!value(o.Output)) return false;
    } else if (a == "--svg") {
      if (!value(o.SvgDir)) return false;
    } else if (a == "--seconds") {
      std::string s;
      if (!value(s)) return false;
      char* end = nullptr;
      o.Seconds = std::strtod(s.c_str(), &end);
      if (end == s.c_str() || *end != '\0' || !std::isfinite(o.Seconds) || o.Seconds < 0.0) return false;
    } else if (a == "--print-param") {
      o.PrintParam = true;
    } else if (!a.empty() && a[0] != '-' && o.Job.empty()) {
      o.Job = a;
    } else {
      return false;
    }
  }
  return !o.Job.empty() && (o.PrintParam || !o.Output.empty());
}

}  // namespace

int main(int argc, char** argv) {
  TOptions opt;
  if (!ParseOptions(argc, argv, opt)) {
    std::cerr << Usage;
    return 2;
  }
  try {
    const TJobModelScope jobModel;
    TJob job;
    try {
      job = ReadJobFile(opt.Job);
    } catch (const EJobError& e) {
      std::cerr << "quorvan-nest: " << opt.Job << ": " << e.what() << "\n";
      return 2;
    }
    if (opt.PrintParam) {
      std::cout << job.Param.ToSuperObject()->Dump(2) << "\n";
      std::cout.flush();
      if (!std::cout) throw ENestError("cannot write the output");
      return 0;
    }
    std::cerr << "quorvan-nest: " << job.Parts.size() << " parts, " << job.Plates.size() << " plates\n";
    for (const auto& plate : job.Plates)
      if (plate->FAmount == 0) std::cerr << "quorvan-nest: plates[" << plate->FIndex << "]: amount 0, not offered\n";
    // Progress reports: one line each, "progress: <text> (<position>/<maximum>)".
    std::unique_ptr<TNestResult> result =
        RunNest(job, opt.Seconds, [](const std::string& text, std::int32_t max, std::int32_t pos) {
          std::cerr << "quorvan-nest: progress: " << text << " (" << pos << "/" << max << ")\n";
        });
    const nlohmann::json out = ResultToJson(*result, job);
    std::ofstream file(opt.Output, std::ios::binary | std::ios::trunc);
    file << out.dump(2) << "\n";
    file.close();
    if (!file) throw ENestError("the result file \"" + opt.Output + "\" cannot be written");
    if (!opt.SvgDir.empty()) {
      const int n = WriteResultSvgs(out, job, opt.SvgDir);
      std::cerr << "quorvan-nest: " << n << " SVG files in " << opt.SvgDir << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "quorvan-nest: error: " << e.what() << "\n";
  }
  return 1;
}
