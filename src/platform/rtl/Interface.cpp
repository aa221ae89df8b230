/*
 * Splits an interface query into two overridable steps: Implements decides, and only then does
 * Reference supply the counted pointer.
 */
#include "platform/rtl/Interface.h"

#include "platform/rtl/NestError.h"

namespace quorvan {

HRESULT TInterfacedObject::QueryInterface(const TGUID& iid, std::shared_ptr<IInterface>& obj) {
  obj.reset();
  if (!Implements(iid)) return E_NOINTERFACE;
  obj = Reference();
  return S_OK;
}

bool TInterfacedObject::Implements(const TGUID& iid) const { return InterfaceIs<IInterface>(iid); }

std::shared_ptr<IInterface> TInterfacedObject::Reference() {
  // The weak pointer is also empty while the constructor or destructor runs, so a query there
  // throws.
  std::shared_ptr<TInterfacedObject> self = weak_from_this().lock();
  if (!self) {
    throw ENestError("[Error] TInterfacedObject.QueryInterface: the object is not owned by a shared_ptr");
  }
  return self;
}

}  // namespace quorvan
