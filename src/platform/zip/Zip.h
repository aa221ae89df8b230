// The host's zip package, over libzip: a writer that packs files into a password-protected archive
// and a reader that opens one again.
//
// Contract of the zip layer:
// - TZipWriter collects entries and writes the archive once, in Save. SetCompressionMethod takes
//   the host writer's method codes: 0 stores, 1 is Deflate (ZIP_CM_DEFLATE); any other code raises
//   ENestError "Zip: unknown compression method %d". The method and the password are set on each
//   file entry when the archive is saved (zip_set_file_compression, zip_file_set_encryption with
//   ZIP_EM_TRAD_PKWARE, which libzip 1.7 writes). An empty password writes no encryption.
// - AddFile(path, entryName) adds one file under its entry name. AddFolder(folder, entryFolder,
//   suffix, recurse) adds every regular file of the folder whose name ends with suffix, under
//   entryFolder + "/" + name, sub-folders (with recurse) under their own names; entry names use
//   "/", folders are walked in name order and symbolic links are passed over, never followed.
// - Save(path) creates a new archive; an existing entry at path, a link included, is refused.
//   Files are read when Save runs. Every failure raises ENestError "Zip: <what>: <reason>".
// - TZipReader opens an archive read-only (regular files only), with the password for encrypted
//   entries. Names lists the entries in archive order; Info gives an entry's size and its
//   compression and encryption methods (libzip's codes); Read gives its whole content, at most
//   maxSize bytes (ENestError beyond, or when the password is wrong or missing).
// - Neither class is thread-safe; separate objects may be used on separate threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zip;

namespace quorvan {

class TZipWriter {
 public:
  void SetCompressionMethod(int method);
  // The password is kept only in memory and never written anywhere but into the archive's keys.
  void SetPassword(const std::string& password) { FPassword = password; }
  void AddFile(const std::string& path, const std::string& entryName);
  void AddFolder(const std::string& folder, const std::string& entryFolder, const std::string& suffix,
                 bool recurse);
  void Save(const std::string& path);

 private:
  struct TEntry {
    std::string Path, Name;
  };
  std::vector<TEntry> FEntries;
  std::int32_t FMethod = 8;  // ZIP_CM_DEFLATE
  std::string FPassword;
};

struct TZipEntryInfo {
  std::string Name;
  std::uint64_t Size = 0;
  std::uint16_t CompressionMethod = 0;
  std::uint16_t EncryptionMethod = 0;
};

class TZipReader {
 public:
  TZipReader(const std::string& path, const std::string& password);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  std::vector<std::string> Names() const;
  TZipEntryInfo Info(const std::string& name) const;
  std::string Read(const std::string& name, std::uint64_t maxSize) const;

 private:
  ::zip* FZip = nullptr;
  std::string FPath;
};

}  // namespace quorvan
