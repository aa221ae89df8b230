/*
 * Opens the command log at the first write and builds the record texts that go into it. Log, Logln
 * and Flush hold the critical section and go through TryOpenFile, which settles FState once as 1
 * or 2; from state 2 there is no way back, so later writes are dropped. The folder, name and
 * clean-up functions are static and need neither a logger nor its lock. The TNELogRecord functions
 * only turn values into text and write nothing themselves.
 */
#include "engine/NELogger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "platform/appsys/AppSys.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Format.h"

namespace quorvan {
namespace {

constexpr const char* DefaultSubFolder = "/Plumara/TestLog/NestEngineLog";
constexpr int NameTries = 1000;  // "(0)" … "(999)" after the requested name

// A real directory (lstat, so never a link) owned by the user.
bool IsOwnDirectory(const std::string& path) {
  struct stat st;
  // An empty path or a failing lstat counts as "not ours", so callers need no separate test for
  // existence.
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The caller must have checked that the range lies inside s and holds digits only. "2024-03-07"
// with from 5 and count 2 gives 0, then 3.
int Digits(const std::string& s, std::size_t from, std::size_t count) {
  int v = 0;
  for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// The date of the first 10 characters "yyyy-mm-dd" as days since 1970; false when they do not
// read as a date.
bool ReadNameDate(const std::string& name, std::int64_t& days) {
  // This length test covers every index used below, up to name[9].
  if (name.size() < 10) return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (!IsDigit(name[i])) return false;
  if (name[4] != '-' || name[7] != '-') return false;
  const int y = Digits(name, 0, 4), m = Digits(name, 5, 2), d = Digits(name, 8, 2);
  static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  // February gets its 29th day only in a leap year: "2024-02-29" reads as a date, "2023-02-29"
  // does not.
  const int maxDay = monthDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
  if (d > maxDay) return false;
  days = DaysFromCivil(y, m, d);
  return true;
}


// The extension as the file system routines of the host see it: from the last "." on.
bool HasNelExtension(const std::string& name) {
  // Only the last dot counts and the comparison is case-sensitive: "a.nel.txt" and "a.NEL" both
  // fail.
  const auto dot = name.find_last_of('.');
  return dot != std::string::npos && name.compare(dot, std::string::npos, ".nel") == 0;
}

std::string Int(std::int64_t v) { return Format("%lld", static_cast<long long>(v)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNELogger

TNELogger::TNELogger(bool DoesLog, std::string AppVerStr, std::string PathFileName)
    : FDoesLog(DoesLog), FAppVerStr(std::move(AppVerStr)), FPathFileName(std::move(PathFileName)) {}

TNELogger::~TNELogger() {
  TCSGuard guard(FCS);
  FFile.Close();
}

// Leaves the line count alone, since the line is still open. A failed write is not reported and
// does not change the state.
void TNELogger::Log(const std::string& Message_) {
  TCSGuard guard(FCS);
  if (TryOpenFile()) (void)FFile.Write(Message_);
}

void TNELogger::Logln(const std::string& Message_) {
  TCSGuard guard(FCS);
  if (!TryOpenFile()) return;
  (void)FFile.WriteLine(Message_);
  // On the very first call TryOpenFile has just set the count to 2, so it is 3 after the first
  // record. While logging is off the count stays as it is.
  ++FNextLineCount;
}

// On an untried logger this still creates the file with its header line.
void TNELogger::Flush() {
  TCSGuard guard(FCS);
  // The writer keeps no buffer of its own: every write has already gone to the system.
  (void)TryOpenFile();
}

std::int64_t TNELogger::NextLineCount() {
  TCSGuard guard(FCS);
  return FNextLineCount;
}

void TNELogger::SetNextLineCount(std::int64_t Value) {
  TCSGuard guard(FCS);
  FNextLineCount = Value;
}

std::int32_t TNELogger::State() {
  TCSGuard guard(FCS);
  return FState;
}

std::string TNELogger::FileName() {
  TCSGuard guard(FCS);
  return FState == 1 ? FOpenName : std::string();
}

// Needs FCS held. It also runs when the file was created but its header could not be written, so
// it must undo both the open file and the state 1 set by then.
void TNELogger::TurnOff() {
  FFile.Close();
  FOpenName.clear();
  FState = 2;
}

// Needs FCS held by the caller, because it reads and changes the state, the file and the line
// count.
bool TNELogger::TryOpenFile() {
  if (!FDoesLog || FState == 2) {
    // With logging disabled the state moves from 0 to 2 only here, at the first write or flush.
    FState = 2;
    return false;
  }
  if (FState == 1) return true;
  bool opened = false;
  try {
    opened = DoTryOpenFile();
  } catch (...) {
    opened = false;
  }
  if (!opened) {
    // The state becomes final before the warning is written, so the warning comes once at most and
    // an exception from it changes nothing.
    TurnOff();
    try {
      TCerr::W(OpenWarning);
    } catch (...) {
    }
  }
  return opened;
}

bool TNELogger::DoTryOpenFile() {
  if (FPathFileName.empty()) return false;
  const std::string folder = ParentFolder(FPathFileName);
  // The folder is created first and checked afterwards, so the ownership test also covers a folder
  // that was already there.
  if (folder.empty() || !ForceDirectories(folder) || !IsOwnDirectory(folder)) return false;

  // A name shorter than four characters has an empty stem and is all tail: "ab" would become
  // "(0)ab".
  const std::size_t cut = FPathFileName.size() >= 4 ? FPathFileName.size() - 4 : 0;
  const std::string stem = FPathFileName.substr(0, cut);
  const std::string tail = FPathFileName.substr(cut);
  bool created = false;
  // k = -1 stands for the requested name itself. For "/logs/a.nel", k = 0 then gives
  // "/logs/a(0).nel".
  for (int k = -1; k < NameTries && !created; ++k) {
    const std::string name = k < 0 ? FPathFileName : Format("%s(%d)%s", stem.c_str(), k, tail.c_str());
    switch (FFile.CreateNew(name)) {
      case TCreateFileResult::cfCreated:
        FOpenName = name;
        created = true;
        break;
      case TCreateFileResult::cfExists:
        break;
      case TCreateFileResult::cfFailed:
        return false;
    }
  }
  if (!created) return false;
  // Set before the header is written; if that fails, the false result makes TryOpenFile replace it
  // with 2.
  FState = 1;
  if (!FFile.Write("Ver=2.0 ") || !FFile.WriteLine(TNELogRecord::Text(FAppVerStr))) return false;
  FNextLineCount = 2;
  return true;
}

std::string TNELogger::LogFolder(const std::string& Folder) {
  if (!Folder.empty()) return Folder;
  std::string setting = AppSys().GetSetting(FolderSettingKey);
  if (!setting.empty()) return setting;
  std::string data = UserDataFolder();
  // The empty result travels on: LogFileName turns it into an empty name, which DoTryOpenFile
  // rejects.
  if (data.empty()) return std::string();
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data + DefaultSubFolder;
}

std::string TNELogger::LogFileName(const std::string& Folder, std::int64_t EngineId) {
  if (Folder.empty()) return std::string();
  std::string folder = Folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The date must stay in front, as ReadNameDate reads the first 10 characters. An example is
  // "2024-03-07 14-05-09 12.nel"; the same id within the same second gives the same name, which
  // the "(k)" names then resolve.
  return folder + "/" + FormatDateTime("yyyy-mm-dd hh-nn-ss") + Format(" %lld.nel", static_cast<long long>(EngineId));
}

void TNELogger::InitializeLogDirectory(const std::string& Folder) {
  try {
    if (!IsOwnDirectory(Folder)) return;
    std::vector<std::string> names;
    if (!ListDirectory(Folder, names)) return;
    const TLocalDateTime now = DecodeLocalTime(Clock().UnixSeconds());
    // Local time now as days (with the fraction of the day) on the same scale as the dates.
    const double nowDays = static_cast<double>(DaysFromCivil(now.Year, now.Month, now.Day)) +
                           (now.Hour * 3600.0 + now.Minute * 60.0 + now.Second) / 86400.0;
    for (const std::string& name : names) {
      if (!HasNelExtension(name) || name.find('/') != std::string::npos) continue;
      std::int64_t days = 0;
      if (!ReadNameDate(name, days)) continue;
      // The time in the file name is ignored, so age counts from midnight of its date. If now is
      // 100.75, day 99 (1.75) stays and day 98 (2.75) goes; ahead of now, day 102 (1.25) stays and
      // day 103 (2.25) goes.
      if (std::floor(std::fabs(nowDays - static_cast<double>(days))) >= 2.0)
        (void)DeleteOwnFile(Folder + "/" + name);
    }
  } catch (...) {
    // The clean-up is best effort; nothing leaves it.
  }
}

// ---------------------------------------------------------------------------------------------
// TNELogRecord

std::string TNELogRecord::Float(double Value) { return Format("%.2f", Value); }

// Each character is replaced singly, so the length is kept: CR LF becomes two blanks.
std::string TNELogRecord::Text(const std::string& Value) {
  std::string r = Value;
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  return r;
}

// Points (0,0) and (2,0) give "0.00 0.00,2.00 0.00"; an empty ring gives an empty text.
std::string TNELogRecord::Shape(const TVPolyline2D& Ring) {
  std::string r;
  for (std::size_t i = 0; i < Ring.Count(); ++i) {
    if (i > 0) r += ',';
    r += Float(Ring[i].x);
    r += ' ';
    r += Float(Ring[i].y);
  }
  return r;
}

std::string TNELogRecord::Shape(const TVHPolygon& Polygon) {
  std::string r;
  for (std::size_t i = 0; i < Polygon.Count(); ++i) {
    if (i > 0) r += 'L';
    r += Shape(Polygon[i]);
  }
  return r;
}

std::string TNELogRecord::Shape(const TVHPolygonList& Polygons) {
  std::string r;
  for (std::size_t i = 0; i < Polygons.Count(); ++i) {
    if (i > 0) r += 'H';
    r += Shape(Polygons[i]);
  }
  return r;
}

std::string TNELogRecord::OF(double PartOffset) { return "OF|" + Float(PartOffset) + ";"; }

std::string TNELogRecord::AN(std::int64_t Ms, const std::string& LogStr) {
  return "AN|" + Int(Ms) + ";" + Text(LogStr) + ";";
}

std::string TNELogRecord::ON(std::int64_t Ms) { return "ON|" + Int(Ms) + ";"; }

std::string TNELogRecord::NTHead(std::int64_t PartLogId) { return "NT|" + Int(PartLogId) + ";"; }

std::string TNELogRecord::NLHead(std::int64_t PlateLogId, double GapDist) {
  return "NL|" + Int(PlateLogId) + ";" + Float(GapDist) + ";";
}

// Ids 3, 1 and 7, radian 1.5707963 and point (10, 20.5) give "PT|3;1;7;1.57;10.00 20.50;".
std::string TNELogRecord::PT(std::int64_t PartLogId, std::int64_t PlateLogId, std::int64_t NestedPartLogId,
                             double Radian, const TPoint2D& Trans) {
  return "PT|" + Int(PartLogId) + ";" + Int(PlateLogId) + ";" + Int(NestedPartLogId) + ";" + Float(Radian) + ";" +
         Float(Trans.x) + " " + Float(Trans.y) + ";";
}

std::string TNELogRecord::PPHead(std::int64_t PlateLogId) { return "PP|" + Int(PlateLogId) + ";"; }

// Every item ends with its own comma, the last one too, so items can be appended without knowing
// their position.
std::string TNELogRecord::PPItem(std::int64_t PartLogId, std::int64_t NestedPartLogId, double Radian,
                                 const TPoint2D& Trans) {
  return Int(PartLogId) + " " + Int(NestedPartLogId) + " " + Float(Radian) + " " + Float(Trans.x) + " " +
         Float(Trans.y) + ",";
}

std::string TNELogRecord::RT(std::int64_t PlateLogId, std::int64_t NestedPartLogId) {
  return "RT|" + Int(PlateLogId) + ";" + Int(NestedPartLogId) + ";";
}

std::string TNELogRecord::CL(std::int64_t PlateLogId) { return "CL|" + Int(PlateLogId) + ";"; }

std::string TNELogRecord::DuplicateNestedPart() { return "#ER|DoPlacePart: 重复的已排零件id"; }

std::string TNELogRecord::Command(const std::string& CmdName, const std::string& Message_) {
  std::string r(1, '@');
  r += Text(CmdName);
  r += '|';
  r += Text(Message_);
  r += ';';
  return r;
}

std::string TNELogRecord::Error(const std::string& Message_) { return "#ER|" + Text(Message_) + ";"; }

std::string TNELogRecord::Msg(const std::string& Message_) { return "#MS|" + Text(Message_) + ";"; }

std::string TNELogRecord::Undo() { return "#UN|"; }

std::string TNELogRecord::Redo() { return "#RE|"; }

}  // namespace quorvan
