#include "platform/log/ErrorLog.h"

#include <algorithm>

#include "platform/rtl/StdErr.h"

namespace quorvan {
namespace {

struct TCerrState {
  std::mutex Mutex;
  TCerr::TSink Sink;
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
    sink = State().Sink;
  }
  if (sink) sink(text);
  else WriteStdErrLineOnce(text);
}

TCerr::TSink TCerr::SetSink(TSink sink) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  TSink previous = std::move(State().Sink);
  State().Sink = std::move(sink);
  return previous;
}

TCerrCapture::TCerrCapture() : FStore(std::make_shared<TStore>()) {
  std::shared_ptr<TStore> store = FStore;
  FPrevious = TCerr::SetSink([store](const std::string& line) {
    std::lock_guard<std::mutex> lock(store->Mutex);
    store->Lines.push_back(line);
  });
}

TCerrCapture::~TCerrCapture() { (void)TCerr::SetSink(std::move(FPrevious)); }

std::vector<std::string> TCerrCapture::Lines() const {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  return FStore->Lines;
}

bool TCerrCapture::Contains(const std::string& line) const {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  return std::find(FStore->Lines.begin(), FStore->Lines.end(), line) != FStore->Lines.end();
}

void TCerrCapture::Clear() {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  FStore->Lines.clear();
}

}  // namespace quorvan
