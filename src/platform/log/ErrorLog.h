// The error log of the package (in place of the host's TCerr).
//
// TCerr::W writes one whole line per call; lines from any number of threads never mix. By
// default a line goes to stderr (through the runtime layer's one stderr writer), each distinct text
// once, its repeats counted for WriteStdErrRepeats (platform/rtl/StdErr.h).
//
// TCerr::D is the diagnostic level: lines about the engine's own working that name nothing a user
// can change (a path query that met no ancestor, a fallback taken inside one decision). They go to
// the diagnostic sink, which is empty by default, so that they are dropped unless a host asks for
// them (the command-line host does with --verbose).
//
// Tests take the lines with TCerrCapture, which installs collecting sinks of both levels for its
// lifetime and then puts the previous ones back. A sink runs on the writer's thread and must be
// thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorvan {

class TCerr {
 public:
  using TSink = std::function<void(const std::string&)>;

  // A warning.
  static void W(const std::string& text);
  // A diagnostic: dropped while no diagnostic sink is installed.
  static void D(const std::string& text);
  // Installs the warnings' sink (an empty one means stderr) and answers the one it replaces.
  static TSink SetSink(TSink sink);
  // Installs the diagnostics' sink (an empty one drops them) and answers the one it replaces.
  static TSink SetDiagnosticSink(TSink sink);
};

class TCerrCapture {
 public:
  TCerrCapture();
  ~TCerrCapture();
  TCerrCapture(const TCerrCapture&) = delete;
  TCerrCapture& operator=(const TCerrCapture&) = delete;

  // Every line of both levels, in the order they came.
  std::vector<std::string> Lines() const;
  // The lines of one level.
  std::vector<std::string> Warnings() const;
  std::vector<std::string> Diagnostics() const;
  bool Contains(const std::string& line) const;
  void Clear();

 private:
  struct TStore {
    std::mutex Mutex;
    std::vector<std::pair<bool, std::string>> Lines;  // (diagnostic, text)
  };
  std::vector<std::string> Collect(int Level) const;  // -1 both, 0 warnings, 1 diagnostics

  std::shared_ptr<TStore> FStore;  // shared with the installed sinks, so a late call stays safe
  TCerr::TSink FPrevious;
  TCerr::TSink FPreviousDiagnostic;
};

}  // namespace quorvan
