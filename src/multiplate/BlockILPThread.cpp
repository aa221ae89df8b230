#include "multiplate/BlockILPThread.h"

namespace quorvan {

std::mutex TBlockILPThread::FClassLock;
std::shared_ptr<TBlockILPThread> TBlockILPThread::FILPThread;
std::unique_ptr<TSizeKeyBlockDict> TBlockILPThread::FILPBlocks;

TBlockILPThread::TBlockILPThread(TNestPlates* Plates) : FPlates(Plates) {}
TBlockILPThread::~TBlockILPThread() {
  Terminate();
  WaitFor();
}
TBlockILPThread* TBlockILPThread::Create(TNestPlates*) { return nullptr; }
void TBlockILPThread::WaitForILP() {}
void TBlockILPThread::Initialize() {}
void TBlockILPThread::Finalize() {}
TBlockILPThread* TBlockILPThread::ILPThread() { return nullptr; }
TSizeKeyBlockDict* TBlockILPThread::ILPBlocks() { return nullptr; }
void TBlockILPThread::SetSolveRunner(TILPSolveRunner) {}
void TBlockILPThread::Execute() {}
void TBlockILPThread::Solve() {}

}  // namespace quorvan
