// The job or instance files a benchmark runs: the named ones (NAME.json in the folder) or, with
// no name, every .json file of the folder in name order.
//
// The common command line of the job-folder benchmarks, "[--seconds S] [--dir DIR] [NAME...]".
//
// Contract of the unit: answers false, after a line on stderr, when the folder cannot be listed or
// an argument is bad; named files are not checked here (a missing one fails where it is read).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

inline bool ListJobFiles(const std::filesystem::path& Dir, const std::vector<std::string>& Names,
                         std::vector<std::filesystem::path>& Files) {
  Files.clear();
  if (!Names.empty()) {
    for (const std::string& n : Names) Files.push_back(Dir / (n + ".json"));
    return true;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Dir, ec))
    if (entry.path().extension() == ".json") Files.push_back(entry.path());
  if (ec) {
    std::cerr << "cannot list " << Dir.string() << "\n";
    return false;
  }
  std::sort(Files.begin(), Files.end());
  return true;
}

// The value of a "--seconds S" argument at argv[i] (i moves past it): false with a message on
// stderr when it is missing or not a number above 0.
inline bool ReadSecondsArg(int argc, char** argv, int& i, double& Seconds) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  Seconds = std::strtod(argv[++i], &end);
  if (*end != '\0' || !std::isfinite(Seconds) || Seconds <= 0.0) {
    std::cerr << "--seconds: expected a number above 0\n";
    return false;
  }
  return true;
}

// Reads "[--seconds S] [--dir DIR] [NAME...]" (Seconds and Dir keep their defaults when not
// given) and lists the job files; false after the usage line "usage: PROGRAM [--seconds S] [--dir
// DIR] [NAME...]" on a bad argument.
inline bool ReadJobFolderArgs(int argc, char** argv, const char* Program, double& Seconds,
                              std::filesystem::path& Dir, std::vector<std::filesystem::path>& Files) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    bool ok = true;
    if (a == "--seconds") {
      ok = ReadSecondsArg(argc, argv, i, Seconds);
    } else if (a == "--dir" && i + 1 < argc) {
      Dir = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      names.push_back(a);
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << "usage: " << Program << " [--seconds S] [--dir DIR] [NAME...]\n";
      return false;
    }
  }
  return ListJobFiles(Dir, names, Files);
}
