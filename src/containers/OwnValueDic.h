// Owning dictionaries and object maps.
//
// TOwnValueDic owns its values (std::unique_ptr): a value is freed when its entry is removed or
// overwritten, when the dictionary is cleared and when it is destroyed; keys are never freed.
// Values may themselves be owning dictionaries, so freeing the outer one frees the whole tree.
// TObjectMap adds GetOrSet, which makes the value of a new key with V's parameterless
// constructor. TIntMap is a plain dictionary with 64-bit integer keys that owns nothing.
// All of them enumerate in insertion order (see Dictionary.h) and none of them locks.
#pragma once

#include <cstdint>
#include <memory>

#include "containers/Dictionary.h"

namespace quorvan {

template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class TOwnValueDic : public TDictionary<K, std::unique_ptr<V>, Hash, KeyEqual> {
  using TBase = TDictionary<K, std::unique_ptr<V>, Hash, KeyEqual>;

 public:
  TOwnValueDic() = default;

  // The value stored under key (still owned by the dictionary), nullptr when absent.
  V* GetValue(const K& key) const {
    const std::unique_ptr<V>* v = TBase::Find(key);
    return v ? v->get() : nullptr;
  }
  // Borrowed value under key; false (value untouched) when absent.
  bool TryGetValue(const K& key, V*& value) const {
    const std::unique_ptr<V>* v = TBase::Find(key);
    if (!v) return false;
    value = v->get();
    return true;
  }
};

template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class TObjectMap : public TOwnValueDic<K, V, Hash, KeyEqual> {
 public:
  TObjectMap() = default;

  // The value under key; a new key first gets a value made by V's parameterless constructor.
  // The map keeps ownership of the returned object.
  V* GetOrSet(const K& key) {
    if (V* v = this->GetValue(key)) return v;
    auto made = std::make_unique<V>();
    V* r = made.get();
    this->Add(key, std::move(made));
    return r;
  }
};

template <class V>
class TIntMap : public TDictionary<std::int64_t, V> {
 public:
  TIntMap() = default;
};

}  // namespace quorvan
