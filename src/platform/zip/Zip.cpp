/*
 * Packs files into a new zip archive and reads entries back, turning libzip failures into
 * ENestError. The writer only gathers path and name pairs until Save opens the archive, applies
 * method and password to each entry and lets the close do the writing. The reader holds one open
 * handle from constructor to destructor, and its reads go through Info first. Error text is copied
 * out of libzip before the handle that owns it is discarded.
 */
#include "platform/zip/Zip.h"

#include <sys/stat.h>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/Files.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& reason) {
  throw ENestError("Zip: " + what + ": " + reason);
}

// lstat looks at the link itself, so a symbolic link is neither a regular file nor a directory
// here.
bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectoryEntry(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void TZipWriter::SetCompressionMethod(int method) {
  if (method == 0)
    FMethod = ZIP_CM_STORE;
  else if (method == 1)
    FMethod = ZIP_CM_DEFLATE;
  else
    throw ENestError("Zip: unknown compression method " + std::to_string(method));
}

// The path is not looked at here; a missing file shows up in Save.
void TZipWriter::AddFile(const std::string& path, const std::string& entryName) {
  FEntries.push_back({path, entryName});
}

// An empty suffix matches every file name, and a folder without matching files leaves no entry.
// When a sub-folder cannot be read the call throws, but the entries gathered before it stay in the
// list.
void TZipWriter::AddFolder(const std::string& folder, const std::string& entryFolder, const std::string& suffix,
                           bool recurse) {
  std::vector<std::string> names;
  if (!IsDirectoryEntry(folder) || !ListDirectory(folder, names)) Fail("folder \"" + folder + "\"", "cannot be read");
  for (const std::string& name : names) {  // ListDirectory answers them sorted
    const std::string path = folder + "/" + name;
    const std::string entry = entryFolder + "/" + name;
    if (IsRegularFile(path)) {
      if (EndsWith(name, suffix)) FEntries.push_back({path, entry});
    } else if (recurse && IsDirectoryEntry(path)) {
      AddFolder(path, entry, suffix, recurse);
    }
  }
}

// The entry list is kept afterwards, so a second Save to another path packs the same entries
// again. Two entries with the same name make the save fail, since zip_file_add is not told to
// overwrite.
void TZipWriter::Save(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) Fail("archive \"" + path + "\"", "exists already");
  int error = 0;
  // ZIP_EXCL repeats the existence test at the open, for a file that appears after the lstat
  // above.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (z == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    const std::string reason = zip_error_strerror(&e);
    zip_error_fini(&e);
    Fail("archive \"" + path + "\"", reason);
  }
  // Copies the reason first because the string belongs to z, then drops the archive without
  // writing it. It always throws, so the code after a call to it does not run.
  auto abandon = [&](const std::string& what) {
    const std::string reason = zip_strerror(z);
    zip_discard(z);
    Fail(what, reason);
  };
  for (const TEntry& e : FEntries) {
    if (!IsRegularFile(e.Path)) {
      zip_discard(z);
      Fail("file \"" + e.Path + "\"", "not a regular file");
    }
    // Only describes the source, from offset 0 to the end of the file; the content is read during
    // zip_close. The files must therefore stay in place until then.
    zip_source_t* src = zip_source_file(z, e.Path.c_str(), 0, -1);
    if (src == nullptr) abandon("file \"" + e.Path + "\"");
    const zip_int64_t index = zip_file_add(z, e.Name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds, so after a failure it has to
      // be freed here.
      zip_source_free(src);
      abandon("entry \"" + e.Name + "\"");
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(z, i, FMethod, 0) != 0) abandon("entry \"" + e.Name + "\"");
    if (!FPassword.empty() && zip_file_set_encryption(z, i, ZIP_EM_TRAD_PKWARE, FPassword.c_str()) != 0)
      abandon("entry \"" + e.Name + "\"");
  }
  // A failed close leaves the handle open, so it still has to be discarded, which abandon does.
  if (zip_close(z) != 0) abandon("archive \"" + path + "\"");
  ::chmod(path.c_str(), 0600);
}

TZipReader::TZipReader(const std::string& path, const std::string& password) : FPath(path) {
  if (!IsRegularFile(path)) Fail("archive \"" + path + "\"", "not a regular file");
  int error = 0;
  // ZIP_CHECKCONS adds consistency checks on the archive's structure, so an inconsistent archive
  // fails at the open.
  FZip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (FZip == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    const std::string reason = zip_error_strerror(&e);
    zip_error_fini(&e);
    Fail("archive \"" + path + "\"", reason);
  }
  if (!password.empty() && zip_set_default_password(FZip, password.c_str()) != 0) {
    const std::string reason = zip_strerror(FZip);
    // The destructor does not run when a constructor throws, so the handle must be released here.
    zip_discard(FZip);
    FZip = nullptr;
    Fail("archive \"" + path + "\"", reason);
  }
}

TZipReader::~TZipReader() {
  // Nothing is ever changed through this handle, so discarding it loses nothing.
  if (FZip != nullptr) zip_discard(FZip);
}

std::vector<std::string> TZipReader::Names() const {
  std::vector<std::string> names;
  const zip_int64_t n = zip_get_num_entries(FZip, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(FZip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    // An entry whose name cannot be had is left out, so a position in the result need not be the
    // entry's index in the archive.
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

TZipEntryInfo TZipReader::Info(const std::string& name) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(FZip, name.c_str(), 0, &st) != 0) Fail("entry \"" + name + "\"", zip_strerror(FZip));
  TZipEntryInfo info;
  info.Name = name;
  // A field libzip does not mark as valid keeps its default, so a Size of 0 can also mean that the
  // size is unknown.
  if (st.valid & ZIP_STAT_SIZE) info.Size = st.size;
  if (st.valid & ZIP_STAT_COMP_METHOD) info.CompressionMethod = st.comp_method;
  if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) info.EncryptionMethod = st.encryption_method;
  return info;
}

std::string TZipReader::Read(const std::string& name, std::uint64_t maxSize) const {
  const TZipEntryInfo info = Info(name);
  if (info.Size > maxSize) Fail("entry \"" + name + "\"", "larger than " + std::to_string(maxSize) + " bytes");
  zip_file_t* f = zip_fopen(FZip, name.c_str(), 0);
  if (f == nullptr) Fail("entry \"" + name + "\"", zip_strerror(FZip));
  std::string text;
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
    if (n < 0) {
      const std::string reason = zip_file_strerror(f);
      zip_fclose(f);
      Fail("entry \"" + name + "\"", reason);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The size from Info may be unknown or wrong, so the bytes actually unpacked are counted as
    // well. With maxSize 100000 a first block of 65536 passes and a full second one, 131072 in
    // total, is refused; the text overshoots the limit by at most one buffer.
    if (text.size() > maxSize) {
      zip_fclose(f);
      Fail("entry \"" + name + "\"", "larger than " + std::to_string(maxSize) + " bytes");
    }
  }
  // The text is handed out only after the close has succeeded too.
  if (zip_fclose(f) != 0) Fail("entry \"" + name + "\"", "checksum or password wrong");
  return text;
}

}  // namespace quorvan
