// TGUID: the 128-bit identifier of a host interface or service.
//
// Text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits, braces and dashes
// exactly there). ToString writes upper-case digits; TryParse and Parse accept either case and
// nothing else (no missing braces, no blanks). Parse raises ENestError on bad text; both are
// constexpr, so a GUID constant can be written as constexpr TGUID X = TGUID::Parse("{...}").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/NestError.h"

namespace quorvan {

struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  static constexpr std::optional<TGUID> TryParse(std::string_view text);
  static constexpr TGUID Parse(std::string_view text);
  std::string ToString() const;

  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
  friend constexpr auto operator<=>(const TGUID&, const TGUID&) = default;
};

namespace guid_detail {
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Reads `digits` hexadecimal digits at text[pos]; false on any other character.
constexpr bool ReadHex(std::string_view text, std::size_t pos, int digits, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[pos + static_cast<std::size_t>(i)]);
    if (v < 0) return false;
    value = value * 16u + static_cast<std::uint32_t>(v);
  }
  return true;
}
}  // namespace guid_detail

constexpr std::optional<TGUID> TGUID::TryParse(std::string_view text) {
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return std::nullopt;
  TGUID g;
  std::uint32_t v = 0;
  if (!guid_detail::ReadHex(text, 1, 8, v)) return std::nullopt;
  g.D1 = v;
  if (!guid_detail::ReadHex(text, 10, 4, v)) return std::nullopt;
  g.D2 = static_cast<std::uint16_t>(v);
  if (!guid_detail::ReadHex(text, 15, 4, v)) return std::nullopt;
  g.D3 = static_cast<std::uint16_t>(v);
  constexpr std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!guid_detail::ReadHex(text, bytePos[i], 2, v)) return std::nullopt;
    g.D4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  }
  return g;
}

constexpr TGUID TGUID::Parse(std::string_view text) {
  auto g = TryParse(text);
  if (!g) throw ENestError("[Error] TGUID.Parse: invalid GUID text \"" + std::string(text) + "\"");
  return *g;
}

}  // namespace quorvan
