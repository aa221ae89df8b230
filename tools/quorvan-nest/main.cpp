// quorvan-nest: the command-line host.
//
//   quorvan-nest JOB.json -o RESULT.json [--svg DIR] [--seconds S] [--no-regular] [--no-block-modes]
//                [--no-strips] [--no-free-angle-fill] [--remote-dir DIR --remote-command PROG] [--verbose]
//   quorvan-nest JOB.json -o RESULT.json [--svg DIR] --packer [--verbose]
//   quorvan-nest JOB.json --print-param
//
// Reads the job file (see host/HostJob.h), nests it and writes the result file (host/ResultFile.h)
// and, with --svg, one SVG picture per plate record into DIR. Before nesting, -o must not name the
// job file, a DXF file the job reads, a folder, an entry that is no regular file (a device, a pipe,
// a link) or a file the SVG pictures take (plate-<k>.svg in the --svg folder), and its folder must
// exist; --svg must name a folder (made when missing) whose pictures replace no file the job reads
// and where no folder stands in a picture's place.
// Before it is written every layout is held to the result check's rules (host/ResultChecker.h,
// HoldToRules): a copy that breaks one is left out and listed as unplaced, and stderr names it,
// its plate and the rule.
// The result file is written whole or not at all, after the pictures: an earlier file stays as it
// was on any failure (a picture that cannot be written included; the pictures written before a
// result file that then fails stay), and a run that placed nothing writes nothing (stderr says
// why: the stop, or the parts that fit no plate). Each file keeps the permissions of the file it
// replaces and takes any path under PATH_MAX (platform/rtl/Files.h, ReplaceFile).
// --print-param prints the effective parameter record of the job (its "param" over the defaults)
// as indented JSON instead of nesting. Progress goes to stderr a few times a second at most (on a
// terminal as one line rewritten in place when its text changes): the cycle and the best layout so
// far (host/HostProgress.h). Each distinct log line is written once, and how often it came again is
// said at the end; the last line gives the copies placed of the total, the sheets used and their
// usage. --verbose also writes the engine's diagnostics (the error log's diagnostic level and the
// host log's information lines), which name nothing a user acts on.
// --seconds S is also the engine's time to spend: where the job gives no "NestTime", it nests with
// the minute limit S rounded up to whole minutes, and its improvement cycles go on until S.
// --seconds S takes a plain decimal number (digits with an optional decimal point) above 0 and at
// most MaxSeconds (the engine's timer holds it in milliseconds); anything else is refused.
// Messages that name the limit name S as given.
// --seconds S is a promise: the run ends within max(1, S / 10) seconds after S (counted from the
// start of the program, reading and checking the job included) with the best layout found,
// complete or partial. A run the limit ends early says on stderr how many copies it placed; should
// the nesting still be inside a step that cannot be cut, the best layout it reached stands for the
// result (RunNestWaiting).
// --no-regular switches the regular array nesters off (every entry answers no block), so that
// benchmarks can compare with the part-by-part layout.
// --no-block-modes switches the strategy's block modes off (no precomputed block is placed whole),
// for the same kind of comparison. --no-strips switches the strip generation off (no strip is
// placed), --no-free-angle-fill the free-angle fill of a plate's remainder, for the same purpose.
// --remote-dir DIR --remote-command PROG (both or neither; off by default) also send the job to a
// remote nesting service: the work folder DIR (made when missing, never deleted; each run works in
// a private folder of its own inside it) and the program PROG (a path, run without a shell as
// PROG ARCHIVE RESULT SECONDS, stdin from /dev/null), which must write the remote layout to RESULT
// and exit 0 within SECONDS, the whole seconds it has before the run ends it (the remote wait,
// and with --seconds no later than the time limit; at least 1: with less left PROG is not started). The archive password is
// QUORVAN_REMOTE_PASSWORD when set, else the built-in default; it reaches PROG only through that
// environment variable, which PROG gets set to it either way. The remote layout is taken when it
// passes the result checks and ranks better; the run's report and log go to stderr. PROG runs in
// a process group of its own, which a cancel ends (SIGTERM, SIGKILL after 0.2 s), which gets
// SIGKILL once PROG has ended, and which gets SIGKILL when a SIGINT, SIGTERM, SIGHUP or SIGQUIT
// ends quorvan-nest while PROG runs; such a signal also removes the run folder first.
// --packer packs the job's parts on one sheet of its first plate with the constructive packer
// instead of nesting (host/RunPacker.h; the plate's other sheets stay unused): the same result file and SVG pictures, the layout held to the result checks
// (a fault is an error). It refuses --seconds (whatever its value) and the remote options (it cannot
// be stopped), and refuses a job with presets as bad input.
// Exit codes: 0 done; 1 a nesting or output error (its text on stderr), or nothing placed (the time
// limit passed before any copy was placed among them); 2 bad input (a line naming the field and
// the part, plate or preset) or a wrong command line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "host/HostJob.h"
#include "host/HostProgress.h"
#include "host/JobChecks.h"
#include "host/ProgressLine.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "host/RunPacker.h"
#include "jobmodel/JobModelInit.h"
#include "platform/appsys/AppSys.h"
#include "platform/dxf/DxfWriter.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/StdErr.h"
#include "regular/Regular90.h"
#include "remote/CommandClient.h"
#include "strategy/UtilStrategy.h"

namespace {

using namespace quorvan;

constexpr const char* Usage =
    "usage: quorvan-nest JOB.json -o RESULT.json [--svg DIR] [--seconds S] [--no-regular] [--no-block-modes]\n"
    "                    [--no-strips] [--no-free-angle-fill] [--remote-dir DIR --remote-command PROG]\n"
    "                    [--verbose]\n"
    "       quorvan-nest JOB.json -o RESULT.json [--svg DIR] --packer [--verbose]\n"
    "       quorvan-nest JOB.json --print-param\n";

// The longest --seconds: about 23 days, within the engine timer's 32-bit milliseconds.
constexpr double MaxSeconds = 2000000.0;

struct TOptions {
  std::string Job, Output, SvgDir, RemoteDir, RemoteCommand;
  double Seconds = 0.0;     // 0: no limit (no --seconds)
  std::string SecondsArg;   // --seconds as given, the name of the limit in every message
  bool SecondsGiven = false;
  std::string Fault;        // a refusal of its own, said instead of the usage
  bool PrintParam = false;
  bool Packer = false;
  bool NoRegular = false;
  bool NoBlockModes = false;
  bool NoStrips = false;
  bool NoFreeAngleFill = false;
  bool Verbose = false;
};

// Whether text is a plain decimal number: digits with at most one decimal point among or after
// them ("30", "0.5", ".5", "2."), nothing else (no sign, exponent, hexadecimal form or blank).
bool IsPlainDecimal(const std::string& text) {
  bool digit = false, point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !point)
      point = true;
    else
      return false;
  }
  return digit;
}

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
      o.SecondsGiven = true;
      o.SecondsArg = s;
      o.Seconds = 0.0;
      if (IsPlainDecimal(s)) o.Seconds = std::strtod(s.c_str(), nullptr);
      if (!std::isfinite(o.Seconds) || !(o.Seconds > 0.0) || o.Seconds > MaxSeconds) {
        o.Fault = "--seconds: expected a decimal number above 0 and at most " +
                  std::to_string(static_cast<std::int64_t>(MaxSeconds)) + ", not \"" + s + "\"";
        return false;
      }
    } else if (a == "--remote-dir") {
      if (!value(o.RemoteDir)) return false;
    } else if (a == "--remote-command") {
      if (!value(o.RemoteCommand)) return false;
    } else if (a == "--packer") {
      o.Packer = true;
    } else if (a == "--print-param") {
      o.PrintParam = true;
    } else if (a == "--no-regular") {
      o.NoRegular = true;
    } else if (a == "--no-block-modes") {
      o.NoBlockModes = true;
    } else if (a == "--no-strips") {
      o.NoStrips = true;
    } else if (a == "--no-free-angle-fill") {
      o.NoFreeAngleFill = true;
    } else if (a == "--verbose") {
      o.Verbose = true;
    } else if (!a.empty() && a[0] != '-' && o.Job.empty()) {
      o.Job = a;
    } else {
      return false;
    }
  }
  if (o.RemoteDir.empty() != o.RemoteCommand.empty()) return false;
  if (o.Packer && o.SecondsGiven) {
    o.Fault = "--packer: takes no --seconds (the packer cannot be stopped)";
    return false;
  }
  if (o.Packer && !o.RemoteDir.empty()) {
    o.Fault = "--packer: takes no remote options";
    return false;
  }
  return !o.Job.empty() && (o.PrintParam || !o.Output.empty());
}

// The job in figures for its first line: "5 parts, 52 copies; 1 plate record, 3 sheets" (a plate
// record stands for its amount of identical sheets).
std::string JobText(const TJob& job) {
  auto count = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::int64_t copies = 0, sheets = 0;
  for (const auto& part : job.Parts) copies += part->FAmount;
  for (const auto& plate : job.Plates) sheets += plate->FAmount;
  return count(static_cast<std::int64_t>(job.Parts.size()), "part", "parts") + ", " +
         count(copies, "copy", "copies") + "; " +
         count(static_cast<std::int64_t>(job.Plates.size()), "plate record", "plate records") + ", " +
         count(sheets, "sheet", "sheets");
}

// Sets up the remote exchange of --remote-dir and --remote-command; limit is the seconds of the
// run left from now (0: no limit), at whose end the host ends the remote program.
void SetUpRemote(const TOptions& o, double limit) {
  if (o.RemoteDir.empty()) return;
  AppSys().SetSetting("ZLQ", o.RemoteDir);
  if (const char* password = std::getenv("QUORVAN_REMOTE_PASSWORD"); password != nullptr && *password != '\0')
    AppSys().SetSetting("ZLQPassword", password);
  RegisterDxfWriterService();
  RegisterCommandClient(o.RemoteCommand, limit > 0.0 ? Clock().NowMs() + std::llround(limit * 1000.0) : -1);
}

// Whether a file name is one the SVG pictures take: "plate-<k>.svg", k a decimal without leading 0.
bool IsPictureName(const std::string& name) {
  constexpr std::size_t head = 6, tail = 4;  // "plate-", ".svg"
  if (name.size() <= head + tail || name.compare(0, head, "plate-") != 0 ||
      name.compare(name.size() - tail, tail, ".svg") != 0)
    return false;
  const std::string k = name.substr(head, name.size() - head - tail);
  return std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; }) && (k == "0" || k[0] != '0');
}

// The output places against the file system, before anything is nested: -o names no folder, no
// other entry than a regular file (no device, pipe or link), not the job file nor a DXF file the
// job reads (by any spelling or link), no file the pictures take, and lies in a folder that
// exists; --svg names a folder or a place to make one, whose pictures replace no file the job
// reads (the files as their links resolve).
// Answers the fault (empty: none).
std::string OutputFault(const TOptions& o, const TJob& job) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path out(o.Output);
  if (fs::is_directory(out, ec)) return "-o: \"" + o.Output + "\" is a folder";
  // The result replaces only a regular file: never a device, a pipe or a link.
  if (const fs::file_status st = fs::symlink_status(out, ec); fs::exists(st) && !fs::is_regular_file(st))
    return "-o: \"" + o.Output + "\" is no regular file";
  // The files the job reads, with where they are named.
  std::vector<std::pair<std::string, std::string>> inputs{{o.Job, "the job file"}};
  for (const auto& part : job.Parts)
    if (!part->FDxfFile.empty())
      inputs.emplace_back(part->FDxfFile, "the DXF file of parts[" + std::to_string(part->FIndex) + "] (id " +
                                              IdText(part->FId) + ")");
  if (fs::exists(out, ec))
    for (const auto& [file, what] : inputs)
      if (fs::equivalent(file, out, ec)) return "-o: \"" + o.Output + "\" is " + what;
  const fs::path folder = out.parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec))
    return "-o: the folder \"" + folder.string() + "\" does not exist";
  if (!o.SvgDir.empty()) {
    if (fs::exists(o.SvgDir, ec) && !fs::is_directory(o.SvgDir, ec))
      return "--svg: \"" + o.SvgDir + "\" is not a folder";
    if (!fs::create_directories(o.SvgDir, ec) && ec)
      return "--svg: the folder \"" + o.SvgDir + "\" cannot be made: " + ec.message();
    auto inPictures = [&](const fs::path& file) {
      std::error_code e;
      return IsPictureName(file.filename().string()) &&
             fs::equivalent(file.parent_path().empty() ? fs::path(".") : file.parent_path(), o.SvgDir, e);
    };
    // A picture replaces a file or a link of its name but never a folder: that is found here, not
    // once the nesting is done.
    std::error_code e;
    for (fs::directory_iterator it(o.SvgDir, e), last; !e && it != last; it.increment(e))
      if (IsPictureName(it->path().filename().string()) && fs::is_directory(it->symlink_status(e)))
        return "--svg: \"" + it->path().string() + "\" is a folder where a picture goes";
    if (inPictures(out)) return "-o: \"" + o.Output + "\" is a file the pictures of --svg \"" + o.SvgDir + "\" take";
    for (const auto& [file, what] : inputs) {
      const fs::path resolved = fs::canonical(file, ec);
      if (!ec && inPictures(resolved))
        return "--svg: the pictures in \"" + o.SvgDir + "\" would replace " + what + " \"" + file + "\"";
    }
  }
  return std::string();
}

// Why a run that placed nothing did so: each part with copies to nest that the nesting leaves out
// (Priority -1) or that fits no plate on a line of its own on stderr, and the run's last line
// (answered), which names the stop where there was one.
// The parts are tried no longer than the --seconds promise allows (until).
std::string SayWhyNothingWasPlaced(const TOptions& o, const TJob& job, bool stopped,
                                   std::chrono::steady_clock::time_point until) {
  if (stopped) {
    if (o.Seconds <= 0.0) return "error: the run was stopped before any copy was placed; no result written";
    return "error: " + TimeLimitBeforeAnyCopyText(o.SecondsArg);
  }
  for (const auto& part : job.Parts) {
    if (part->GetAmount() <= 0) continue;
    const std::string where = "parts[" + std::to_string(part->FIndex) + "] (id " + IdText(part->FId) + ")";
    if (part->FParam.Priority == -1) {
      std::cerr << "quorvan-nest: " << where << ": Priority -1 keeps the part out of the nesting\n";
      continue;
    }
    std::optional<bool> fits;
    try {
      fits = PartFitsAPlate(job, *part, until);
    } catch (const std::exception&) {
      // No answer: nothing is said of the part.
    }
    if (fits.has_value() && !*fits) std::cerr << "quorvan-nest: " << where << ": fits no plate\n";
  }
  return "error: nothing was placed; no result written";
}

// When the host stops waiting for a run of seconds (> 0, at most MaxSeconds) that started then.
std::chrono::steady_clock::time_point WaitDeadline(std::chrono::steady_clock::time_point started, double seconds) {
  return started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(HostWaitSeconds(seconds)));
}

// Reads and checks the job file. With --seconds the check counts against the limit: should it
// still run when the host stops waiting for the nesting (HostWaitSeconds), the process ends there.
TJob ReadJobWithin(const TOptions& o, std::chrono::steady_clock::time_point started) {
  if (o.Seconds <= 0.0 || o.PrintParam) return ReadJobFile(o.Job);
  auto task = std::make_shared<std::packaged_task<TJob()>>([path = o.Job] { return ReadJobFile(path); });
  std::future<TJob> read = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (read.wait_until(WaitDeadline(started, o.Seconds)) != std::future_status::ready) {
    std::cerr << "quorvan-nest: error: the time limit of " << o.SecondsArg
              << " s passed while the job was checked; no result written\n";
    std::cerr.flush();
    std::_Exit(1);
  }
  return read.get();
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  TOptions opt;
  bool running = false;  // the nesting thread still runs
  std::shared_ptr<TProgressLine> progress;
  if (!ParseOptions(argc, argv, opt)) {
    if (opt.Fault.empty())
      std::cerr << Usage;
    else
      std::cerr << "quorvan-nest: " << opt.Fault << "\n";
    return 2;
  }
  if (opt.NoRegular) SetRegularNestersEnabled(false);
  if (opt.NoBlockModes) TUtilStrategy::SetBlockModesEnabled(false);
  if (opt.NoStrips) TUtilStrategy::SetStripsEnabled(false);
  if (opt.NoFreeAngleFill) TUtilStrategy::SetFreeAngleFillEnabled(false);
  try {
    const TJobModelScope jobModel;
    TJob job;
    try {
      job = ReadJobWithin(opt, started);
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
    if (const std::string fault = OutputFault(opt, job); !fault.empty()) {
      std::cerr << "quorvan-nest: " << fault << "\n";
      return 2;
    }
    std::cerr << "quorvan-nest: " << JobText(job) << "\n";
    for (const auto& plate : job.Plates)
      if (plate->FAmount == 0) std::cerr << "quorvan-nest: plates[" << plate->FIndex << "]: amount 0, not offered\n";
    // The limit counts from the start of the program: reading and checking the job take from it.
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double limit = opt.Seconds > 0.0 ? std::max(0.01, opt.Seconds - spent) : 0.0;
    const double wait = opt.Seconds > 0.0 ? std::max(0.01, HostWaitSeconds(opt.Seconds) - spent) : 0.0;
    SetUpRemote(opt, limit);
    // Progress reports "progress: <text> (<position>/<maximum>)" (the text alone where the maximum
    // is 0) at a readable rate: on a terminal one line rewritten in place, else whole lines
    // (host/ProgressLine.h).
    const bool terminal = ::isatty(2) == 1;
    progress = std::make_shared<TProgressLine>(terminal, [](const std::string& bytes) {
      std::cerr << bytes << std::flush;
    });
    // Log lines each once, on a line of their own (not after the progress line); the engine's
    // diagnostics and information lines only with --verbose.
    const TCerr::TSink log = [line = progress](const std::string& text) {
      if (AdmitStdErrLine(text)) line->Interject([&text] { WriteStdErrLine(text); });
    };
    (void)TCerr::SetSink(log);
    if (opt.Verbose) (void)TCerr::SetDiagnosticSink(log);
    (void)AppSys().ReplaceTextProc("CmdLogln", [log, verbose = opt.Verbose](const std::string& text) {
      if (verbose || !IsCmdLogInformation(text)) log(text);
    });
    std::unique_ptr<TNestResult> result =
        opt.Packer ? PackFirstPlate(job)
                   : RunNestWaiting(job, limit, wait, HostProgress(job, progress), &running, opt.SecondsArg);
    progress->Finish();
    // The nesting thread may still run (inside a step that cannot be cut, or freeing its caches)
    // and use the job: the program then ends without freeing anything. The run's last line comes
    // after the repeats of the log lines.
    auto end = [&running](int code, const std::string& last) {
      WriteStdErrRepeats();
      std::cerr << "quorvan-nest: " << last << "\n";
      if (running) {
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(code);
      }
      return code;
    };
    if (result == nullptr) {
      if (opt.Seconds <= 0.0) return end(1, "error: the run ended before any copy was placed; no result written");
      return end(1, "error: " + TimeLimitBeforeAnyCopyText(opt.SecondsArg));
    }
    // Every layout is held to the result check's rules before it is written (the engine's, a
    // remote one, the presets' own): a copy that breaks one is left out and listed as unplaced.
    nlohmann::json out = ResultToJson(*result, job);
    for (const std::string& line : HoldToRules(job, out)) std::cerr << "quorvan-nest: " << line << "\n";
    const TLayoutFigures figures = LayoutFigures(out, job);
    const bool stopped = result->FResultStatus.Status.Contains(rsCustomStop);
    // Nothing placed: nothing written, an earlier result stays.
    if (figures.Total > 0 && figures.Placed == 0)
      return end(1, SayWhyNothingWasPlaced(opt, job, stopped,
                                           opt.Seconds > 0.0 ? WaitDeadline(started, opt.Seconds)
                                                             : std::chrono::steady_clock::time_point::max()));
    // The pictures go first and the result last, so that a picture that cannot be written leaves
    // the earlier result as it was.
    const int pictures = opt.SvgDir.empty() ? 0 : WriteResultSvgs(out, job, opt.SvgDir);
    if (const std::string error = ReplaceFile(opt.Output, out.dump(2) + "\n"); !error.empty())
      throw ENestError("the result file \"" + opt.Output + "\" cannot be written: " + error);
    if (!opt.SvgDir.empty())
      std::cerr << "quorvan-nest: " << pictures << (pictures == 1 ? " SVG file in " : " SVG files in ") << opt.SvgDir
                << "\n";
    // The last line says the layout written.
    std::string last = FiguresText(figures);
    if (figures.Placed < figures.Total) {
      last += ", the rest listed as unplaced";
      if (stopped) last = "the time limit ended the run: " + last;
    }
    return end(0, last);
  } catch (const EJobError& e) {
    // Input the run itself refuses (--packer with presets) exits as bad input of the job does.
    if (progress) progress->Finish();
    std::cerr << "quorvan-nest: " << opt.Job << ": " << e.what() << "\n";
    WriteStdErrRepeats();
    if (running) {
      std::cerr.flush();
      std::_Exit(2);
    }
    return 2;
  } catch (const std::exception& e) {
    if (progress) progress->Finish();
    WriteStdErrRepeats();
    std::cerr << "quorvan-nest: error: " << e.what() << "\n";
  }
  if (running) {
    std::cerr.flush();
    std::_Exit(1);
  }
  return 1;
}
