/*
 * Formats a GUID as braced upper-case text, whose 38 characters and terminator fit the 40 bytes of
 * the buffer.
 */
#include "platform/appsys/Guid.h"

#include <cstdio>

namespace quorvan {

std::string TGUID::ToString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(D1),
                static_cast<unsigned>(D2), static_cast<unsigned>(D3), D4[0], D4[1], D4[2], D4[3], D4[4], D4[5],
                D4[6], D4[7]);
  return buf;
}

}  // namespace quorvan
