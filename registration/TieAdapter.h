// TIE adapters: one adapter class per (interface, class) binding, made from the interface's
// operation list, forwarding every operation unchanged to the extension object through the
// runtime's call context.
//
//   QUORVANE_DEFINE_TIE(PLMIPosCoreObject)   // once per interface, from its operation list
//   ZEBBaseUnknown* factory = &TieFactory<TIE_PLMIPosCoreObject<PLMPosCoreAuthACI>>;
//
// The implementation class provides ClassMetaObject() (its metaclass, looked up lazily) and
// CreateObject() (its object factory). The adapter adds no behaviour of its own; it is the
// boundary (core/Boundary.h), so nothing thrown under a forwarded call leaves it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Boundary.h"
#include "platform/ZEBComponentRuntime.h"

namespace quorvane {

// The two statics of one binding: its adapter metaclass and its binding value.
template <class Interface, class Implementation>
struct TieBinding {
  static inline std::atomic<const ZEBMetaClass*> adapterMeta{nullptr};
  static inline std::atomic<ZEBBaseUnknown*> bindingValue{nullptr};

  // Made on first use; null when memory cannot be had for it (the next lookup tries again).
  static const ZEBMetaClass* AdapterMetaClass() noexcept {
    if (const ZEBMetaClass* meta = adapterMeta.load(std::memory_order_acquire)) return meta;
    const ZEBMetaClass* interfaceMeta = Interface::MetaObject();
    if (!interfaceMeta) return nullptr;
    // Its names are copied into the metaclass: a throw there frees the block and gives null.
    ZEBMetaClass* made = ::quorvane::OrNull([&] {
      return new ZEBMetaClass(&Interface::ClassId(), interfaceMeta->GetClassName(), interfaceMeta,
                              Implementation::ClassMetaObject(), TypeOfClass_TIE);
    });
    const ZEBMetaClass* expected = nullptr;
    if (made && !adapterMeta.compare_exchange_strong(expected, made)) {
      delete made;  // another thread filled it first
      return expected;
    }
    return made;
  }
};

template <class InterfaceT, class ImplementationT>
class TieAdapterBase : public InterfaceT {
 public:
  using Interface = InterfaceT;
  using Implementation = ImplementationT;
  using Binding = TieBinding<Interface, Implementation>;

  HRESULT QueryInterface(const IID& iid, void** oPointer) override {
    return Tie_Query(this, implementation_, runtimeLink_, Binding::AdapterMetaClass(),
                     ZEB_DICTIONARY_REVISION, iid, oPointer);
  }
  std::uint32_t AddRef() override { return Tie_AddRef(implementation_, Kind(), &count_); }
  std::uint32_t Release() override {
    int deleteFlag = 0;
    const std::uint32_t count =
        Tie_Release(&deleteFlag, &implementation_, runtimeLink_, Kind(), &count_);
    if (deleteFlag) delete this;
    return count;
  }
  ~TieAdapterBase() override { Tie_Destruct(this, &implementation_, Kind(), count_); }
  const ZEBMetaClass* GetMetaObject() const override { return Binding::AdapterMetaClass(); }

 protected:
  TieAdapterBase(ZEBBaseUnknown* object, ZEBBaseUnknown* second) {
    const ZEBMetaClass* adapterMeta = Binding::AdapterMetaClass();
    const ZEBMetaClass* classMeta = Implementation::ClassMetaObject();
    if (!classMeta) return;  // not linked: the runtime discards this adapter
    Binding::bindingValue.store(Tie_Construct(
        this, adapterMeta, &implementation_, ZEB_DICTIONARY_REVISION, object,
        classMeta->GetClassName(), classMeta->GetTypeOfClass(), Binding::bindingValue.load(),
        &Implementation::CreateObject, second, &runtimeLink_));
  }

  template <class Call, class EmptyOutputs>
  HRESULT Forward(Call&& call, EmptyOutputs&& emptyOutputs) {
    return ::quorvane::Answer(
        [&] {
          Tie_StackCtx context;
          auto* extension = static_cast<Implementation*>(
              context.Run(Binding::bindingValue.load(), implementation_));
          return call(*extension);
        },
        emptyOutputs);
  }

 private:
  // The kind recorded in the adapter metaclass; never makes the metaclass, so that Release and
  // the destructor allocate nothing.
  static ENUMTypeOfClass Kind() noexcept {
    const ZEBMetaClass* meta = Binding::adapterMeta.load(std::memory_order_acquire);
    return meta ? meta->GetTypeOfClass() : TypeOfClass_TIE;
  }

  ZEBBaseUnknown* implementation_ = nullptr;
  std::int32_t count_ = 0;
  ZEBBaseUnknown* runtimeLink_ = nullptr;
};

// The factory of a TIE binding: the adapter already linked to the component, or a new one
// (null when it cannot be made).
template <class Adapter>
ZEBBaseUnknown* TieFactory(ZEBBaseUnknown* object, ZEBBaseUnknown* second) noexcept {
  return ::quorvane::OrNull([&]() -> ZEBBaseUnknown* {
    if (ZEBBaseUnknown* linked = Tie_Link(object, second, Adapter::Interface::ClassId())) {
      return linked;
    }
    return new Adapter(object, second);
  });
}

}  // namespace quorvane

#define QUORVANE_TIE_FORWARD(name, parameters, arguments)                                     \
  HRESULT name parameters override {                                                          \
    return this->Forward([&](auto& implementation) { return implementation.name arguments; }, \
                         QUORVANE_EMPTY_OUT_LISTS(arguments));                                \
  }

// Defines the adapter class template TIE_<Interface><Implementation> from the interface's
// operation list <Interface>_OPERATIONS.
#define QUORVANE_DEFINE_TIE(Interface)                                                         \
  template <class Implementation>                                                              \
  class TIE_##Interface final : public ::quorvane::TieAdapterBase<Interface, Implementation> { \
   public:                                                                                     \
    TIE_##Interface(ZEBBaseUnknown* object, ZEBBaseUnknown* second)                            \
        : ::quorvane::TieAdapterBase<Interface, Implementation>(object, second) {}             \
    Interface##_OPERATIONS(QUORVANE_TIE_FORWARD)                                               \
  };
