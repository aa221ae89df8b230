// The JSON object model (in place of the host's JSON package), over nlohmann::ordered_json.
//
// A TSuperObject is a view of one value inside a JSON tree; views are handed out as
// ISuperObject (std::shared_ptr), like the host's interface references. All views obtained from
// one parsed or created tree share that tree: a change made through a child view is seen by its
// parent and the other way round. A view names its value by its path from the root; when that
// value is removed or replaced by a value of another kind, the view answers like an absent value
// (type stNull, empty getters) and writing through it raises ENestError.
//
// Contract:
// - ParseJson(text) reads one JSON document (any kind of value at the root). Bad text, trailing
//   garbage or nesting deeper than MaxJsonDepth raises ENestError("Bad JSON: <where and why>").
//   NewJsonObject() is the empty object "{}", NewJsonArray() the empty array "[]".
// - Objects keep their members in insertion order; a Put of an existing member replaces its value
//   in place (the order stays). Put on a value that is not an object, Add on a value that is not an
//   array, raise ENestError. A non-finite double cannot be written (ENestError): JSON has no form
//   for it.
// - Typed getters never raise. An absent member (or an absent view, or a null) answers the empty
//   value of the type asked: false, 0, 0.0 or "". A member of another type: numbers convert among
//   themselves (an integer read as double exactly as the nearest double; a double read as integer
//   rounds to the nearest, halves to even, and saturates at the Int64 range); every other
//   mismatch (a string asked as a number, a number asked as a boolean, ...) answers the empty value.
// - O(path) walks a dotted path ("plates.0.shape"): each segment is a member name, or an index
//   where the value is an array; it answers nullptr when any step is missing. Child(name) takes one
//   member by its exact name (names with dots), At(index) one array element.
// - Dump(indent): the text form; indent < 0 gives the compact form, otherwise that many blanks per
//   level. Numbers are written in nlohmann's form (shortest round-trip text, "1.0" for a whole
//   double). Strings are UTF-8; a string that is not valid UTF-8 makes Dump raise ENestError.
// - A tree is not guarded by a lock: several threads may read one tree at once; a thread that
//   writes must have the tree to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvan {

enum TSuperType { stNull, stBoolean, stInt, stDouble, stString, stObject, stArray };

class TSuperObject;
using ISuperObject = std::shared_ptr<TSuperObject>;

// Deepest nesting of objects and arrays ParseJson accepts.
inline constexpr int MaxJsonDepth = 512;

ISuperObject ParseJson(const std::string& text);
ISuperObject NewJsonObject();
ISuperObject NewJsonArray();

class TSuperObject {
 public:
  using TJson = nlohmann::ordered_json;

  // A new tree holding value (the root view).
  explicit TSuperObject(TJson value);

  // Kind of the value this view names (stNull when it names nothing).
  TSuperType DataType() const;
  bool IsObject() const { return DataType() == stObject; }
  bool IsArray() const { return DataType() == stArray; }

  // Members of an object, elements of an array; 0 for anything else.
  std::size_t Count() const;
  // Whether this object has the member (false when this is no object).
  bool Contains(const std::string& name) const;
  // Member names in their order (empty when this is no object).
  std::vector<std::string> Names() const;

  // Child views; nullptr when absent.
  ISuperObject O(const std::string& path) const;
  ISuperObject Child(const std::string& name) const;
  ISuperObject At(std::size_t index) const;

  // Typed getters of a member (see the contract above).
  bool GetBool(const std::string& name) const;
  int64_t GetInt(const std::string& name) const;
  double GetDouble(const std::string& name) const;
  std::string GetString(const std::string& name) const;

  // This view's own value, by the same rules.
  bool AsBool() const;
  int64_t AsInt() const;
  double AsDouble() const;
  std::string AsString() const;

  // Typed put of a member of an object. PutValue copies value's whole value (a snapshot).
  void PutBool(const std::string& name, bool value);
  void PutInt(const std::string& name, int64_t value);
  void PutDouble(const std::string& name, double value);
  void PutString(const std::string& name, const std::string& value);
  void PutValue(const std::string& name, const TSuperObject& value);

  // Appends to an array.
  void AddBool(bool value);
  void AddInt(int64_t value);
  void AddDouble(double value);
  void AddString(const std::string& value);
  void AddValue(const TSuperObject& value);

  std::string Dump(int indent = -1) const;

 private:
  // One step of a view's path: a member name, or an index into an array.
  struct TStep {
    bool IsIndex;
    std::string Name;
    std::size_t Index;
  };

  TSuperObject(std::shared_ptr<TJson> root, std::vector<TStep> path);
  const TJson* Find() const;
  TJson& FindForWrite(TSuperType kind);
  ISuperObject ChildView(TStep step) const;

  std::shared_ptr<TJson> FRoot;
  std::vector<TStep> FPath;
};

}  // namespace quorvan
