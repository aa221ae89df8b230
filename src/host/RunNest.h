// The nesting call of the command-line host: nests the job's parts on its plates, stopping after
// the given seconds (0 or less: no limit of the host's own), and hands the result over. The
// progress callback, when given, receives the job's progress reports (text, maximum, position) on
// the calling thread. The host's services (RegisterHostServices) are registered first.
#pragma once

#include <memory>

#include "host/HostJob.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestResult.h"

namespace quorvan {

std::unique_ptr<TNestResult> RunNest(const TJob& job, double seconds, TAnProgressEvent progress = nullptr);

}  // namespace quorvan
