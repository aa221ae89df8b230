/*
 * Keeps one process-wide sink behind a mutex and hands debug texts to whichever sink is installed
 * at that moment.
 */
#include "platform/log/DebugLog.h"

#include <algorithm>

namespace quorvan {
namespace {

struct TDebugState {
  std::mutex Mutex;
  TDebugLog::TSink Sink;
};

TDebugState& State() {
  static TDebugState* const state = new TDebugState();  // never destroyed: output at exit stays safe
  return *state;
}

}  // namespace

void TDebugLog::Output(const std::string& text) {
  TSink sink;
  {
    std::lock_guard<std::mutex> lock(State().Mutex);
    // The sink is copied under the lock and called after its release, so a sink may itself call
    // Output or SetSink without deadlock.
    sink = State().Sink;
  }
  if (sink) sink(text);
}

TDebugLog::TSink TDebugLog::SetSink(TSink sink) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  TSink previous = std::move(State().Sink);
  State().Sink = std::move(sink);
  return previous;
}

TDebugLogCapture::TDebugLogCapture() : FStore(std::make_shared<TStore>()) {
  std::shared_ptr<TStore> store = FStore;
  FPrevious = TDebugLog::SetSink([store](const std::string& line) {
    std::lock_guard<std::mutex> lock(store->Mutex);
    store->Lines.push_back(line);
  });
}

// Captures that overlap must end in reverse order of creation, since each puts back the sink it
// found at construction.
TDebugLogCapture::~TDebugLogCapture() { (void)TDebugLog::SetSink(std::move(FPrevious)); }

std::vector<std::string> TDebugLogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  return FStore->Lines;
}

bool TDebugLogCapture::Contains(const std::string& line) const {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  return std::find(FStore->Lines.begin(), FStore->Lines.end(), line) != FStore->Lines.end();
}

}  // namespace quorvan
