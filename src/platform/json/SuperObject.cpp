/*
 * Gives views on a JSON tree held by the nlohmann library. A view keeps a shared root and a path
 * of steps instead of a pointer to its value, and Find walks that path again on each access. Views
 * of one tree therefore see each other's changes, and a view whose path no longer leads anywhere
 * reads as null. Reads of a missing or unsuitable value give a default, while writes pass through
 * FindForWrite, which throws unless the target is the container needed. Library errors from
 * parsing and writing text are rethrown as ENestError.
 */
#include "platform/json/SuperObject.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

using TJson = TSuperObject::TJson;

// nlohmann's texts begin with "[json.exception.<kind>.<id>] "; the rest says where and why.
std::string ErrorDetail(const std::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

// An absent value and a JSON null both answer stNull, so DataType cannot tell them apart; Contains
// can.
TSuperType TypeOf(const TJson* v) {
  if (v == nullptr) return stNull;
  switch (v->type()) {
    case TJson::value_t::boolean: return stBoolean;
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned: return stInt;
    case TJson::value_t::number_float: return stDouble;
    case TJson::value_t::string: return stString;
    case TJson::value_t::object: return stObject;
    case TJson::value_t::array: return stArray;
    default: return stNull;
  }
}

const char* KindName(TSuperType kind) {
  return kind == stObject ? "an object" : "an array";
}

// Double to Int64: nearest, halves to even, saturated at the Int64 range.
int64_t DoubleToInt(double d) {
  // NaN would pass both range tests below, since its comparisons are false, and reach a cast that
  // is undefined for it.
  if (std::isnan(d)) return 0;
  double r = std::nearbyint(d);
  // 2^63 is exactly representable; every double below it fits into Int64.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (r >= kTwo63) return std::numeric_limits<int64_t>::max();
  // The comparison is strict because -2^63 itself fits.
  if (r < -kTwo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Nothing is converted: the number 1 and the string "true" both answer false.
bool ValueAsBool(const TJson* v) { return v != nullptr && v->is_boolean() && v->get<bool>(); }

int64_t ValueAsInt(const TJson* v) {
  if (v == nullptr) return 0;
  // Has to come before the integer test, which the library also answers with true for unsigned
  // numbers. Values above the signed range, such as 2^63, saturate at its maximum.
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_float()) return DoubleToInt(v->get<double>());
  return 0;
}

// Integers beyond 2^53 may lose their last digits in the conversion.
double ValueAsDouble(const TJson* v) {
  if (v == nullptr) return 0.0;
  if (v->is_number_unsigned()) return static_cast<double>(v->get<uint64_t>());
  if (v->is_number_integer()) return static_cast<double>(v->get<int64_t>());
  if (v->is_number_float()) return v->get<double>();
  return 0.0;
}

std::string ValueAsString(const TJson* v) {
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// A member that holds JSON null is still found and gives a non-null pointer. The pointer leads
// into the tree, so it must not be kept across a change.
const TJson* MemberOf(const TJson* v, const std::string& name) {
  if (v == nullptr || !v->is_object()) return nullptr;
  auto it = v->find(name);
  return it == v->end() ? nullptr : &*it;
}

void CheckFinite(double value) {
  // The library would write NaN or infinity as null, so the value is refused before it enters the
  // tree.
  if (!std::isfinite(value)) throw ENestError("JSON: a number must be finite");
}

// Eighteen digits stay below 2^63, so std::stoull cannot overflow on an accepted text. Signs and
// blanks are refused, while leading zeros pass: "007" is index 7.
bool IsIndexText(const std::string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

ISuperObject ParseJson(const std::string& text) {
  // The outermost container starts at depth 0, so MaxJsonDepth nested levels are accepted and the
  // next one throws. Returning true keeps the element; false would silently drop it.
  TJson::parser_callback_t limitDepth = [](int depth, TJson::parse_event_t event, TJson&) {
    if ((event == TJson::parse_event_t::object_start || event == TJson::parse_event_t::array_start) &&
        depth >= MaxJsonDepth)
      throw ENestError("Bad JSON: nested deeper than " + std::to_string(MaxJsonDepth) + " levels");
    return true;
  };
  try {
    return std::make_shared<TSuperObject>(TJson::parse(text, limitDepth));
  } catch (const TJson::exception& e) {
    throw ENestError("Bad JSON: " + ErrorDetail(e));
  }
}

ISuperObject NewJsonObject() { return std::make_shared<TSuperObject>(TJson::object()); }

ISuperObject NewJsonArray() { return std::make_shared<TSuperObject>(TJson::array()); }

TSuperObject::TSuperObject(TJson value) : FRoot(std::make_shared<TJson>(std::move(value))) {}

TSuperObject::TSuperObject(std::shared_ptr<TJson> root, std::vector<TStep> path)
    : FRoot(std::move(root)), FPath(std::move(path)) {}

// An index step needs an array and a name step an object; a mismatch gives nullptr, as does a
// missing element. The result holds only until the tree changes, since a growing array may move
// its elements.
const TSuperObject::TJson* TSuperObject::Find() const {
  const TJson* v = FRoot.get();
  for (const TStep& step : FPath) {
    if (step.IsIndex) {
      if (!v->is_array() || step.Index >= v->size()) return nullptr;
      v = &(*v)[step.Index];
    } else {
      v = MemberOf(v, step.Name);
      if (v == nullptr) return nullptr;
    }
  }
  return v;
}

// Creates nothing on the way: a missing value or a JSON null is refused just like one of the wrong
// kind.
TSuperObject::TJson& TSuperObject::FindForWrite(TSuperType kind) {
  const TJson* v = Find();
  if (TypeOf(v) != kind) throw ENestError(std::string("JSON: the value is not ") + KindName(kind));
  // Find walked the tree this view owns a share of; writing through it is ours to do.
  return const_cast<TJson&>(*v);
}

// The child shares the root, so it keeps the tree alive after its parent is gone. Existence is
// checked only now; if the value disappears later, the view remains and reads as null.
ISuperObject TSuperObject::ChildView(TStep step) const {
  std::vector<TStep> path = FPath;
  path.push_back(std::move(step));
  ISuperObject child(new TSuperObject(FRoot, std::move(path)));
  return child->Find() == nullptr ? nullptr : child;
}

TSuperType TSuperObject::DataType() const { return TypeOf(Find()); }

// Strings, numbers and other single values count as 0.
std::size_t TSuperObject::Count() const {
  const TJson* v = Find();
  return v != nullptr && (v->is_object() || v->is_array()) ? v->size() : 0;
}

bool TSuperObject::Contains(const std::string& name) const { return MemberOf(Find(), name) != nullptr; }

std::vector<std::string> TSuperObject::Names() const {
  std::vector<std::string> names;
  const TJson* v = Find();
  if (v != nullptr && v->is_object())
    for (auto it = v->begin(); it != v->end(); ++it) names.push_back(it.key());
  return names;
}

// The value reached so far decides how a segment is read: in "parts.2.name", 2 is an index if
// parts is an array and a member name if it is an object. A member whose own name contains a dot
// can be reached only through Child.
ISuperObject TSuperObject::O(const std::string& path) const {
  std::vector<TStep> steps = FPath;
  const TJson* v = Find();
  std::size_t start = 0;
  // The <= admits an empty last segment, so an empty path or one ending in a dot looks up a member
  // with an empty name.
  while (v != nullptr && start <= path.size()) {
    std::size_t dot = path.find('.', start);
    std::string segment = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (v->is_array()) {
      if (!IsIndexText(segment)) return nullptr;
      std::size_t index = std::stoull(segment);
      if (index >= v->size()) return nullptr;
      v = &(*v)[index];
      steps.push_back({true, std::string(), index});
    } else {
      v = MemberOf(v, segment);
      steps.push_back({false, segment, 0});
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (v == nullptr) return nullptr;
  return ISuperObject(new TSuperObject(FRoot, std::move(steps)));
}

ISuperObject TSuperObject::Child(const std::string& name) const { return ChildView({false, name, 0}); }

ISuperObject TSuperObject::At(std::size_t index) const { return ChildView({true, std::string(), index}); }

bool TSuperObject::GetBool(const std::string& name) const { return ValueAsBool(MemberOf(Find(), name)); }
int64_t TSuperObject::GetInt(const std::string& name) const { return ValueAsInt(MemberOf(Find(), name)); }
double TSuperObject::GetDouble(const std::string& name) const {
  return ValueAsDouble(MemberOf(Find(), name));
}
std::string TSuperObject::GetString(const std::string& name) const {
  return ValueAsString(MemberOf(Find(), name));
}

bool TSuperObject::AsBool() const { return ValueAsBool(Find()); }
int64_t TSuperObject::AsInt() const { return ValueAsInt(Find()); }
double TSuperObject::AsDouble() const { return ValueAsDouble(Find()); }
std::string TSuperObject::AsString() const { return ValueAsString(Find()); }

// The index operator adds a missing member and replaces an existing one, whatever its type was.
void TSuperObject::PutBool(const std::string& name, bool value) { FindForWrite(stObject)[name] = value; }
void TSuperObject::PutInt(const std::string& name, int64_t value) { FindForWrite(stObject)[name] = value; }
void TSuperObject::PutDouble(const std::string& name, double value) {
  CheckFinite(value);
  FindForWrite(stObject)[name] = value;
}
void TSuperObject::PutString(const std::string& name, const std::string& value) {
  FindForWrite(stObject)[name] = value;
}
void TSuperObject::PutValue(const std::string& name, const TSuperObject& value) {
  // A source view whose value is gone is stored as JSON null.
  const TJson* source = value.Find();
  TJson copy = source != nullptr ? *source : TJson();  // copied first: value may live in this tree
  FindForWrite(stObject)[name] = std::move(copy);
}

void TSuperObject::AddBool(bool value) { FindForWrite(stArray).push_back(value); }
void TSuperObject::AddInt(int64_t value) { FindForWrite(stArray).push_back(value); }
void TSuperObject::AddDouble(double value) {
  CheckFinite(value);
  FindForWrite(stArray).push_back(value);
}
void TSuperObject::AddString(const std::string& value) { FindForWrite(stArray).push_back(value); }
void TSuperObject::AddValue(const TSuperObject& value) {
  const TJson* source = value.Find();
  // Copying before the append allows an array to be added to itself: [1,2] becomes [1,2,[1,2]].
  TJson copy = source != nullptr ? *source : TJson();
  FindForWrite(stArray).push_back(std::move(copy));
}

std::string TSuperObject::Dump(int indent) const {
  const TJson* v = Find();
  try {
    // A negative indent writes everything on one line, while 0 still breaks lines. The library
    // throws here for strings that are not valid UTF-8.
    return v != nullptr ? v->dump(indent < 0 ? -1 : indent) : std::string("null");
  } catch (const TJson::exception& e) {
    throw ENestError("JSON: cannot write the text: " + ErrorDetail(e));
  }
}

}  // namespace quorvan
