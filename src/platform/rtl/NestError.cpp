/*
 * Throws the exception for a failed check, with a null file name taken as empty.
 */
#include "platform/rtl/NestError.h"

namespace quorvan {

void AssertionFailed(const std::string& text, const char* file, int line) {
  throw EAssertionFailed(text, file ? file : "", line);
}

}  // namespace quorvan
