/*
 * Routes warnings and diagnostics to two separately installed sinks that share one mutex. Only a
 * warning has a fallback when its sink is empty. A capture swaps in two collecting sinks that feed
 * one store, and its queries filter that store by a level flag.
 */
#include "platform/log/ErrorLog.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/StdErr.h"

namespace quorvan {
namespace {

struct TCerrState {
  std::mutex Mutex;
  TCerr::TSink Sink;
  TCerr::TSink DiagnosticSink;
};

TCerrState& State() {
  static TCerrState* const state = new TCerrState();  // never destroyed: logging at exit stays safe
  return *state;
}

}  // namespace

void TCerr::W(const std::string& text) {
  TSink sink;
  {
    std::lock_guard<std::mutex> lock(State().Mutex);
    // Copying the sink lets the call run unlocked, so a sink may log or install another sink
    // without deadlock; a sink just replaced can still receive a late line.
    sink = State().Sink;
  }
  if (sink) sink(text);
  else WriteStdErrLineOnce(text);
}

void TCerr::D(const std::string& text) {
  TSink sink;
  {
    std::lock_guard<std::mutex> lock(State().Mutex);
    sink = State().DiagnosticSink;
  }
  if (sink) sink(text);
}

TCerr::TSink TCerr::SetSink(TSink sink) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  return std::exchange(State().Sink, std::move(sink));
}

TCerr::TSink TCerr::SetDiagnosticSink(TSink sink) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  return std::exchange(State().DiagnosticSink, std::move(sink));
}

TCerrCapture::TCerrCapture() : FStore(std::make_shared<TStore>()) {
  // Makes one sink per level over the same store, which keeps the arrival order across both
  // levels.
  auto sinkOf = [store = FStore](bool diagnostic) {
    return [store, diagnostic](const std::string& line) {
      std::lock_guard<std::mutex> lock(store->Mutex);
      store->Lines.emplace_back(diagnostic, line);
    };
  };
  FPrevious = TCerr::SetSink(sinkOf(false));
  FPreviousDiagnostic = TCerr::SetDiagnosticSink(sinkOf(true));
}

// Overlapping captures must be destroyed newest first, or the sinks of a capture that has already
// ended would be put back.
TCerrCapture::~TCerrCapture() {
  (void)TCerr::SetDiagnosticSink(std::move(FPreviousDiagnostic));
  (void)TCerr::SetSink(std::move(FPrevious));
}

std::vector<std::string> TCerrCapture::Collect(int Level) const {
  std::vector<std::string> lines;
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  for (const auto& [diagnostic, text] : FStore->Lines)
    if (Level < 0 || (Level == 1) == diagnostic) lines.push_back(text);
  return lines;
}

std::vector<std::string> TCerrCapture::Lines() const { return Collect(-1); }
std::vector<std::string> TCerrCapture::Warnings() const { return Collect(0); }
std::vector<std::string> TCerrCapture::Diagnostics() const { return Collect(1); }

bool TCerrCapture::Contains(const std::string& line) const {
  // Searches a copy, so the lock is not held meanwhile; a match means the whole line.
  const std::vector<std::string> lines = Lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void TCerrCapture::Clear() {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  FStore->Lines.clear();
}

}  // namespace quorvan
