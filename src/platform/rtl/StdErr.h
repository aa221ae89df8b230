// The process's one writer of whole lines to stderr.
//
// WriteStdErrLine writes the text and a line end to file descriptor 2 under one process-wide
// lock, so that lines from different threads (the error log, the host log sink) never mix.
// Failures of the write are ignored.
#pragma once

#include <string>

namespace quorvan {

void WriteStdErrLine(const std::string& text);

}  // namespace quorvan
