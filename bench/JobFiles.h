// The job or instance files a benchmark runs: the named ones (NAME.json in the folder) or, with
// no name, every .json file of the folder in name order.
//
// Contract of the unit: answers false, after a line on stderr, when the folder cannot be listed;
// named files are not checked here (a missing one fails where it is read).
#pragma once

#include <algorithm>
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
