// Error types of the package.
//
// ENestError is the one exception type every failed precondition raises; what() carries the
// message text exactly (UTF-8). An internal invariant that fails raises EAssertionFailed, which
// keeps the source file and line apart from the text. ELinkedList is the list exception of the
// containers. Nothing here aborts the process.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvan {

class ENestError : public std::runtime_error {
 public:
  explicit ENestError(const std::string& text) : std::runtime_error(text) {}
};

class EAssertionFailed : public ENestError {
 public:
  EAssertionFailed(const std::string& text, std::string file, int line)
      : ENestError(text), File(std::move(file)), Line(line) {}
  std::string File;
  int Line;
};

class ELinkedList : public ENestError {
 public:
  explicit ELinkedList(const std::string& text) : ENestError(text) {}
};

[[noreturn]] void AssertionFailed(const std::string& text, const char* file, int line);

}  // namespace quorvan

// Invariant check: raises EAssertionFailed(text, file, line) when cond is false.
#define QV_ASSERT(cond, text)                                          \
  do {                                                                 \
    if (!(cond)) ::quorvan::AssertionFailed((text), __FILE__, __LINE__); \
  } while (0)
