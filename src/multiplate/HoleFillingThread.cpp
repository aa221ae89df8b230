#include "multiplate/HoleFillingThread.h"

namespace quorvan {

THoleFillingThread::~THoleFillingThread() {
  Terminate();
  WaitFor();
}
std::shared_ptr<THoleFillingThread> THoleFillingThread::GetInstance() { return nullptr; }
void THoleFillingThread::SetInstance(std::shared_ptr<THoleFillingThread>) {}
bool THoleFillingThread::ClearInstance(const THoleFillingThread*) { return false; }
bool THoleFillingThread::WaitForRectsFilled(THoleFillingThread*, std::int32_t) { return false; }
void THoleFillingThread::Execute() { FBigRectsFilledOver.store(true); }

}  // namespace quorvan
