// The engine command log: a ".nel" text file in which every state-changing engine call leaves
// one record, so that a run of interactive placing can be read back and replayed.
//
// File: UTF-8 text, one record per line, lines end with CR LF, every write is handed to the
// system at once (the file is complete up to the last record at any moment). The first line is
// the header "Ver=2.0 " + the host's version text; each further line is one record beginning
// with its tag and "|" (TNELogRecord builds them). Numbers are "%d" (decimal, minus sign when
// negative; 64-bit ids stay whole) and "%f" with exactly two decimals, always with "." as the
// decimal separator whatever the locale. Host texts (the version, the texts of AN, @, #ER and
// #MS) have every CR and LF turned into a blank, so no host text can start a record of its own.
//
// Where the files go (LogFolder): the folder the caller names; else the value of the host
// setting "NestEngineLogFolder" (AppSys().GetSetting); else the user's data folder
// (UserDataFolder: $XDG_DATA_HOME, else ~/.local/share) + "/Plumara/TestLog/NestEngineLog".
// Missing levels are made with mode 0700 when the first record is written; the folder itself must
// then be a real directory (not a link) owned by the user, or logging goes off.
//
// Names (LogFileName): folder + "/" + the local time "yyyy-mm-dd hh-nn-ss" of the replaceable
// clock + " %d.nel" (the engine id). When that name is taken the logger tries the name with its
// last four characters cut off, then "(k)", then those four characters, for k = 0 … 999. Each
// candidate is created with O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600: an existing entry (a
// symbolic link included, which is never written through) moves on to the next name; any other
// failure, or all 1001 names taken, turns logging off for good with one warning
// "[Warning] TNELogger.TryOpenFile: 无法创建文件" to the error log (TCerr). No exception ever
// leaves the logger and every engine operation goes on unaffected.
//
// Clean-up (InitializeLogDirectory, run by every engine constructor, logging on or off): every
// entry directly in the log folder whose extension is exactly ".nel" and whose first 10
// characters read as a "yyyy-mm-dd" date at least 2 whole days away from the current local time
// (either way; "now" from the replaceable clock) is deleted, but only a regular file owned by
// the user, by its plain name inside our folder (never through a link). A folder that does not
// exist, or is not a real directory owned by the user, is left alone.
//
// State: 0 not yet tried, 1 open, 2 off for good. The file is opened by the first write; with
// logging off no folder and no file are made.
//
// Concurrency: all writes of all threads pass through one re-entrant critical section. A record
// made of several Log calls and a final Logln (NT, NL, PP) is written between EnterCS and LeaveCS
// (or under a TNELogGuard), so no line of another thread can fall inside it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNELogger {
 public:
  // The host setting that names the log folder.
  static constexpr const char* FolderSettingKey = "NestEngineLogFolder";
  static constexpr const char* OpenWarning = "[Warning] TNELogger.TryOpenFile: 无法创建文件";

  // Stores the values; opens nothing.
  TNELogger(bool DoesLog, std::string AppVerStr, std::string PathFileName);
  // Closes the file when it is open.
  ~TNELogger();
  TNELogger(const TNELogger&) = delete;
  TNELogger& operator=(const TNELogger&) = delete;

  // The text without a line end.
  void Log(const std::string& Message_);
  // The text and a line end; the next line count goes up by one. Logln() ends a record built by
  // Log calls.
  void Logln(const std::string& Message_ = std::string());
  void Flush();
  void EnterCS() { FCS.Enter(); }
  void LeaveCS() { FCS.Leave(); }

  std::int64_t NextLineCount();
  void SetNextLineCount(std::int64_t Value);
  // 0 not yet tried, 1 open, 2 off.
  std::int32_t State();
  bool DoesLog() const { return FDoesLog; }
  const std::string& PathFileName() const { return FPathFileName; }
  // The name of the open file (it differs from PathFileName when that was taken); empty unless
  // the state is 1.
  std::string FileName();

  // The log folder (see above): Folder when not empty, else the setting, else the default under
  // the user's data folder; empty when none of them is known.
  static std::string LogFolder(const std::string& Folder = std::string());
  // Folder + "/" + "yyyy-mm-dd hh-nn-ss" (local time now) + " %d.nel"; empty for an empty folder.
  static std::string LogFileName(const std::string& Folder, std::int64_t EngineId);
  // Deletes the old logs of the folder (see above). Never raises.
  static void InitializeLogDirectory(const std::string& Folder);

 private:
  bool TryOpenFile();
  bool DoTryOpenFile();
  void TurnOff();

  bool FDoesLog;
  std::string FAppVerStr;
  std::string FPathFileName;
  TTextFileWriter FFile;
  std::string FOpenName;
  std::int32_t FState = 0;
  std::int64_t FNextLineCount = 0;
  TCriticalSection FCS;
};

// Holds the logger's critical section for a scope (a multi-call record).
class TNELogGuard {
 public:
  explicit TNELogGuard(TNELogger& Logger) : FLogger(Logger) { FLogger.EnterCS(); }
  ~TNELogGuard() { FLogger.LeaveCS(); }
  TNELogGuard(const TNELogGuard&) = delete;
  TNELogGuard& operator=(const TNELogGuard&) = delete;

 private:
  TNELogger& FLogger;
};

// The texts of the records. Single-line records are written with one Logln; NT, NL and PP are a
// head written with Log, the shape or items written with Log and a final Logln(), all under one
// TNELogGuard.
struct TNELogRecord {
  // "%f": two decimals, "." always (2 → "2.00", 1.5707963 → "1.57").
  static std::string Float(double Value);
  // CR and LF become blanks.
  static std::string Text(const std::string& Value);

  // Shape encoding: a ring is its points in stored order, each "%f %f", joined by ","; a polygon
  // is its rings (outer first) joined by "L"; a list is its polygons joined by "H".
  static std::string Shape(const TVPolyline2D& Ring);
  static std::string Shape(const TVHPolygon& Polygon);
  static std::string Shape(const TVHPolygonList& Polygons);

  static std::string OF(double PartOffset);                                  // "OF|%f;"
  static std::string AN(std::int64_t Ms, const std::string& LogStr);         // "AN|%d;%s;"
  static std::string ON(std::int64_t Ms);                                    // "ON|%d;"
  static std::string NTHead(std::int64_t PartLogId);                         // "NT|%d;"
  static std::string NLHead(std::int64_t PlateLogId, double GapDist);        // "NL|%d;%f;"
  // "PT|%d;%d;%d;%f;%f %f;"
  static std::string PT(std::int64_t PartLogId, std::int64_t PlateLogId, std::int64_t NestedPartLogId,
                        double Radian, const TPoint2D& Trans);
  static std::string PPHead(std::int64_t PlateLogId);                        // "PP|%d;"
  // "%d %d %f %f %f," (part log id, placed-part log id, snapped radian, x, y)
  static std::string PPItem(std::int64_t PartLogId, std::int64_t NestedPartLogId, double Radian,
                            const TPoint2D& Trans);
  static std::string RT(std::int64_t PlateLogId, std::int64_t NestedPartLogId);  // "RT|%d;%d;"
  static std::string CL(std::int64_t PlateLogId);                                // "CL|%d;"
  static std::string DuplicateNestedPart();  // "#ER|DoPlacePart: 重复的已排零件id"
  static std::string Command(const std::string& CmdName, const std::string& Message_);  // "@%s|%s;"
  static std::string Error(const std::string& Message_);                                // "#ER|%s;"
  static std::string Msg(const std::string& Message_);                                  // "#MS|%s;"
  static std::string Undo();                                                            // "#UN|"
  static std::string Redo();                                                            // "#RE|"
};

}  // namespace quorvan
