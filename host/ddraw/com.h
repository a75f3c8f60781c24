// The small part of the component object model that the device interfaces share: GUIDs and the
// reference-counted interface base. Interfaces are C++ classes with virtual functions, so a
// separately loaded library can call an object it is handed without linking the host.
#pragma once
#include <cstring>

#include "host/win/guid.h"
#include "host/win/types.h"

using IID = GUID;
using REFIID = const GUID&;
using REFGUID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// The reference counting of the host's objects; `Live` counts the objects alive, so tests can see
// that everything made was released.
template <class Interface, int& Live>
class HostComObject : public Interface {
 public:
  HostComObject() { ++Live; }
  ~HostComObject() override { --Live; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  ULONG refs_ = 1;
};
