// Interfaces identified by GUIDs, the way the host and the package exchange objects.
//
// Contract of this layer:
// - An interface is an abstract class that derives (virtually) from IInterface, carries its GUID as
//   the constant `IID` and names its parent interface as `TParent` (IInterface has none). Because
//   every interface derives virtually from IInterface, an object has exactly one IInterface face,
//   whatever interfaces it implements.
// - Interfaces are held by std::shared_ptr. Reference counting is the shared_ptr's: "add a
//   reference" is copying it, "release" is dropping it.
// - QueryInterface(iid, obj) answers S_OK and a reference to the object when it implements the
//   interface iid (or one derived from it), and E_NOINTERFACE (hexadecimal 80004002) with obj
//   cleared otherwise. The typed helpers Supports / QueryInterface<I> do the cast to I.
// - TInterfacedObject is the counted implementation base: the references it hands out share
//   ownership of the object, so it must be owned by a std::shared_ptr (std::make_shared); a query on
//   one that is not raises ENestError. The objects that derive from it list the GUIDs they implement
//   by overriding Implements.
// - NoRefShared(p) is a reference that owns nothing (a no-op deleter): dropping the last one frees
//   nothing. The engine's non-counting objects (TNoRefObject) hand themselves out this way.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/appsys/Guid.h"

namespace quorvan {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

class IInterface {
 public:
  static constexpr TGUID IID = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");

  virtual ~IInterface() = default;
  // S_OK and obj set when the object implements iid; E_NOINTERFACE and obj cleared otherwise.
  virtual HRESULT QueryInterface(const TGUID& iid, std::shared_ptr<IInterface>& obj) = 0;
};

// Whether iid names interface I or one of its ancestors (through the TParent chain).
template <class I>
constexpr bool InterfaceIs(const TGUID& iid) {
  if (iid == I::IID) return true;
  if constexpr (requires { typename I::TParent; }) {
    return InterfaceIs<typename I::TParent>(iid);
  } else {
    return false;
  }
}

// A reference to object that owns nothing: releasing it never frees the object.
template <class T>
std::shared_ptr<T> NoRefShared(T* object) {
  return std::shared_ptr<T>(object, [](T*) {});
}

// Queries obj for interface I: S_OK with out set, or E_NOINTERFACE with out cleared (also for a
// null obj).
template <class I>
HRESULT QueryInterface(IInterface* obj, std::shared_ptr<I>& out) {
  out.reset();
  if (obj == nullptr) return E_NOINTERFACE;
  std::shared_ptr<IInterface> face;
  if (obj->QueryInterface(I::IID, face) != S_OK || !face) return E_NOINTERFACE;
  out = std::dynamic_pointer_cast<I>(face);
  return out ? S_OK : E_NOINTERFACE;
}

// Interface I of obj, or null when obj is null or does not implement it.
template <class I>
std::shared_ptr<I> Supports(IInterface* obj) {
  std::shared_ptr<I> out;
  QueryInterface<I>(obj, out);
  return out;
}
template <class I, class T>
std::shared_ptr<I> Supports(const std::shared_ptr<T>& obj) {
  return Supports<I>(static_cast<IInterface*>(obj.get()));
}

// The counted implementation base (see the header comment).
class TInterfacedObject : public virtual IInterface, public std::enable_shared_from_this<TInterfacedObject> {
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;

  HRESULT QueryInterface(const TGUID& iid, std::shared_ptr<IInterface>& obj) override;

 protected:
  // The GUIDs this object implements; the base answers IInterface only. Overrides add their
  // interfaces and ask the base for the rest.
  virtual bool Implements(const TGUID& iid) const;
  // The reference a successful query hands out: shared ownership of this object.
  virtual std::shared_ptr<IInterface> Reference();
};

}  // namespace quorvan
