// Files and folders, in the safe forms the package writes with.
//
// - FileExists / DirectoryExists look at the entry itself (lstat): a symbolic link is an
//   existing file, never a directory, whatever it points to.
// - ForceDirectories creates a folder and its missing parents with mode 0700; existing
//   components (which may be links the user set up) are accepted when they are directories.
//   It answers whether the folder exists afterwards.
// - ListDirectory gives the names of a folder's entries (without "." and ".."), sorted; false
//   when the folder cannot be read (for instance because it does not exist).
// - CreateFileExclusive creates a new file with O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600: an
//   existing entry of that name, a symbolic link included, answers cfExists; every other failure
//   cfFailed.
// - TTextFileWriter writes text to such a file without buffering of its own, so every write is
//   handed to the system at once; WriteLine ends a line with CR LF. It is not thread-safe: its
//   users serialise their writes. CreateOrTruncate opens a file for overwriting but never through
//   a symbolic link (mode 0600 when new).
// - DeleteOwnFile deletes a regular file owned by the current user; it refuses a symbolic link
//   (it is never followed), a directory and anything else, and answers whether the file went.
// - UserDataFolder is the per-user data folder: $XDG_DATA_HOME when set to an absolute path,
//   else $HOME/.local/share (the home folder from the password database when HOME is unset);
//   empty when neither is known.
// - ReplaceFile writes a whole file or leaves the earlier one as it was: the text goes to a new
//   temporary file beside the target (".<name>.<random>.tmp", O_EXCL | O_NOFOLLOW), is flushed to
//   the disk and renamed over the target; on any failure the temporary file is deleted and the
//   answer is the system's reason (empty: written). The folder is opened once and every name in it
//   is taken relative to it, so any path the system takes (under PATH_MAX) can be written,
//   however long its folder's path; the temporary name is cut short where it would pass the
//   folder's longest name, so that any name the target may have can be written. The new file has
//   the permission bits (0777) of the regular file it replaces, a new one 0666 less the umask; it
//   is never made with more permission than that. A symbolic link at the target is replaced, never
//   followed (the new file then is a new one). A write past the file-size limit (RLIMIT_FSIZE) is
//   a failure like any other (EFBIG, "File too large"): SIGXFSZ does not end the process while
//   the file is written. While the temporary file exists, a stop signal at its default action
//   deletes it before it ends the process (TStopSignalRemoval).
// - TStopSignalRemoval: while it holds an entry, should SIGHUP, SIGINT, SIGQUIT or SIGTERM end
//   the process by its default action, the signal's handler removes the entry first: a file, or
//   a folder with all it holds (eight levels deep at most), following no link. The handler runs
//   only system calls on buffers of its own (async-signal-safe) and then ends the process by the
//   signal itself. HoldAt holds a file named relative to an open folder, which the holder keeps
//   open while it holds the entry. A signal the process ignores stays ignored; a handler of the program's own
//   keeps its say (it is called and the entries stay). At most eight entries (paths under 4096
//   bytes) are held at once; past that Hold holds nothing and answers false. Release, or the
//   destructor, ends the hold and waits out a handler that is removing entries. One owner holds
//   and releases (not thread-safe itself; entries of different owners are). The handler sits in
//   front of the stop signals while an entry is held (platform/rtl/StopSignals.h).
// - ParentFolder is the text before the last "/" of a path ("" when there is none, "/" for a
//   file in the root folder).
#pragma once

#include <string>
#include <vector>

namespace quorvan {

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);
bool ListDirectory(const std::string& path, std::vector<std::string>& names);

// Empty when written; else the system's reason (the target unchanged).
std::string ReplaceFile(const std::string& path, const std::string& text);

enum class TCreateFileResult { cfCreated, cfExists, cfFailed };

// On cfCreated, fd is an open write descriptor that the caller closes; else fd is -1.
TCreateFileResult CreateFileExclusive(const std::string& path, int& fd);

class TTextFileWriter {
 public:
  TTextFileWriter() = default;
  ~TTextFileWriter() { Close(); }
  TTextFileWriter(const TTextFileWriter&) = delete;
  TTextFileWriter& operator=(const TTextFileWriter&) = delete;

  // Closes any open file first.
  TCreateFileResult CreateNew(const std::string& path);
  bool CreateOrTruncate(const std::string& path);
  bool IsOpen() const { return FFd >= 0; }
  // False when no file is open or the system refused (part of the text may have been written).
  bool Write(const std::string& text);
  bool WriteLine(const std::string& text = std::string());
  void Close();

 private:
  int FFd = -1;
};

bool DeleteOwnFile(const std::string& path);

class TStopSignalRemoval {
 public:
  TStopSignalRemoval() = default;
  ~TStopSignalRemoval() { Release(); }
  TStopSignalRemoval(const TStopSignalRemoval&) = delete;
  TStopSignalRemoval& operator=(const TStopSignalRemoval&) = delete;

  // Releases what it held, then holds the entry; answers Held().
  bool Hold(const std::string& Path, bool Folder);
  // As Hold of a file, the file named by Name in the folder open as DirFd.
  bool HoldAt(int DirFd, const std::string& Name);
  bool Held() const { return FSlot >= 0; }
  void Release();

 private:
  bool HoldIn(int DirFd, const std::string& Path, bool Folder);
  int FSlot = -1;
};

std::string UserDataFolder();
std::string ParentFolder(const std::string& path);

}  // namespace quorvan
