// Helpers of the platform tests: a private temporary folder and stderr redirected to a file.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace quorvan_test {

// A fresh folder under the test temporary folder, removed with everything in it at the end.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = ::testing::TempDir() + "quorvan_XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    if (made) FPath = made;
  }
  ~TTempDir() {
    std::error_code ec;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// While it lives, file descriptor 2 writes into a file; Text() answers what arrived so far.
class TStderrToFile {
 public:
  TStderrToFile() : FFile(FDir / "stderr.txt") {
    int fd = ::open(FFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FSaved = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~TStderrToFile() { Restore(); }
  void Restore() {
    if (FSaved >= 0) {
      ::dup2(FSaved, 2);
      ::close(FSaved);
      FSaved = -1;
    }
  }
  std::string Text() const { return ReadWholeFile(FFile); }

 private:
  TTempDir FDir;
  std::string FFile;
  int FSaved = -1;
};

}  // namespace quorvan_test
