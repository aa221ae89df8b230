// Dense, never reused 64-bit ids for elements, mapped in both directions.
//
// Ids count up from 0 and are never handed out twice, even after their element is unregistered.
// Every operation runs under the generator's own lock, so threads may register and look up
// concurrently.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

#include "containers/Dictionary.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

// Raised when a counter would pass the largest value of its type.
class EIntOverflow : public ENestError {
 public:
  explicit EIntOverflow(const std::string& text) : ENestError(text) {}
};

template <class T, class Hash = std::hash<T>, class KeyEqual = std::equal_to<T>>
class TIDGenerator {
 public:
  TIDGenerator() = default;
  TIDGenerator(const TIDGenerator&) = delete;
  TIDGenerator& operator=(const TIDGenerator&) = delete;
  virtual ~TIDGenerator() = default;

  // The element's id; a new element gets the next id.
  std::int64_t RegisterElement(const T& element) {
    std::lock_guard<std::mutex> lock(FCriticalSection);
    if (const std::int64_t* id = FElementIDDic.Find(element)) return *id;
    if (FLastID == std::numeric_limits<std::int64_t>::max())
      throw EIntOverflow("[Error] TIDGenerator<T>.RegisterElement: ID数量达到上限");
    const std::int64_t id = FLastID + 1;
    FIDElementDic.Add(id, element);
    try {
      FElementIDDic.Add(element, id);
    } catch (...) {
      FIDElementDic.Remove(id);
      throw;
    }
    FLastID = id;
    return id;
  }

  // The element's id after unregistering it, or -1 when it was not registered.
  std::int64_t UnRegisterElement(const T& element) {
    std::lock_guard<std::mutex> lock(FCriticalSection);
    const std::int64_t* found = FElementIDDic.Find(element);
    if (!found) return -1;
    const std::int64_t id = *found;
    FElementIDDic.Remove(element);
    FIDElementDic.Remove(id);
    return id;
  }

  // The id's element after unregistering it, or the default element when the id is unknown.
  T UnRegisterID(std::int64_t id) {
    std::lock_guard<std::mutex> lock(FCriticalSection);
    const T* found = FIDElementDic.Find(id);
    if (!found) return T();
    T element = *found;
    FIDElementDic.Remove(id);
    FElementIDDic.Remove(element);
    return element;
  }

  std::int64_t GetID(const T& element) {
    std::lock_guard<std::mutex> lock(FCriticalSection);
    const std::int64_t* id = FElementIDDic.Find(element);
    return id ? *id : -1;
  }

  T GetElement(std::int64_t id) {
    std::lock_guard<std::mutex> lock(FCriticalSection);
    const T* e = FIDElementDic.Find(id);
    return e ? *e : T();
  }

 protected:
  std::int64_t FLastID = -1;  // the last id handed out

 private:
  TDictionary<std::int64_t, T> FIDElementDic;
  TDictionary<T, std::int64_t, Hash, KeyEqual> FElementIDDic;
  std::mutex FCriticalSection;
};

}  // namespace quorvan
