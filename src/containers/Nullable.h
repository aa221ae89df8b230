// A value together with a flag telling whether it is present.
//
// While the flag is false after construction without a value or after Clear, the value is the
// default of T (zero for numbers, the all-zero record). Copied by value.
#pragma once

namespace quorvan {

template <class T>
struct TNullable {
  bool FHasValue = false;
  T Value{};

  TNullable() = default;
  explicit TNullable(bool hasValue) : FHasValue(hasValue), Value() {}
  // The value is stored even when hasValue is false.
  TNullable(bool hasValue, const T& value) : FHasValue(hasValue), Value(value) {}

  bool GetIsNull() const { return !FHasValue; }
  void Clear() {
    FHasValue = false;
    Value = T();
  }
  T GetValueOrDefault() const { return FHasValue ? Value : T(); }
  T GetValueOrDefault(const T& defaultValue) const { return FHasValue ? Value : defaultValue; }
};

}  // namespace quorvan
