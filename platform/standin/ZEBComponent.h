// The principal object of a component in this runtime, and the base that joins a principal
// to the interfaces it implements itself.
//
//   class Door final : public ZEBComponentImpl<IOpenable, ILockable> {
//    public:
//     Door() : ZEBComponentImpl(DoorMetaClass()) {}
//     HRESULT Open() override;  // IOpenable
//     HRESULT Lock() override;  // ILockable
//   };
//
// The interface list is written once; the query table is made from it. Every interface base of
// the principal belongs to the component: its QueryInterface answers for the whole component
// and its AddRef and Release count the component.
#pragma once

#include <string>
#include <vector>

#include "platform/ZEBComponentRuntime.h"

namespace zeb::standin {
class LiveCounter;
}

class ZEB_PLATFORM_API ZEBComponent : public ZEBBaseUnknown {
 public:
  // lateTypeMeta: a metaclass of kind TypeOfClass_Implementation whose late type selects the
  // dictionary's bindings for this component.
  explicit ZEBComponent(const ZEBMetaClass* lateTypeMeta);
  ZEBComponent(const ZEBComponent&) = delete;
  ZEBComponent& operator=(const ZEBComponent&) = delete;
  ~ZEBComponent() override;

  const ZEBMetaClass* GetMetaObject() const override { return meta_; }
  const char* LateType() const noexcept { return meta_->GetLateType(); }
  // The component's count, for tests and diagnostics.
  std::int32_t ComponentRefCount() const noexcept;

 protected:
  void BindOwnInterface(ZEBBaseUnknown& view) noexcept { view.zebPrincipal_ = this; }
  // The principal's own view under iid (no reference added), or null.
  virtual ZEBBaseUnknown* FindOwnInterface(const IID& iid) noexcept;

 private:
  friend class ZEBRuntimeAccess;
  struct Extension {
    std::string className;
    ZEBBaseUnknown* object;
    const zeb::standin::LiveCounter* counter;
  };
  struct LinkedAdapter {
    IID iid;
    ZEBBaseUnknown* adapter;
    ZEBBaseUnknown** implementationField;
  };
  const ZEBMetaClass* meta_;
  std::vector<Extension> extensions_;
  std::vector<LinkedAdapter> adapters_;
};

template <class... Interfaces>
class ZEBComponentImpl : public ZEBComponent, public Interfaces... {
 public:
  using ZEBComponent::operator new;
  using ZEBComponent::operator delete;

  explicit ZEBComponentImpl(const ZEBMetaClass* lateTypeMeta) : ZEBComponent(lateTypeMeta) {
    (BindOwnInterface(static_cast<Interfaces&>(*this)), ...);
  }

  // One override for every base: each interface answers and counts for the component, and
  // reports the component's metaclass.
  HRESULT QueryInterface(const IID& iid, void** oPointer) override {
    return ZEBComponent::QueryInterface(iid, oPointer);
  }
  std::uint32_t AddRef() override { return ZEBComponent::AddRef(); }
  std::uint32_t Release() override { return ZEBComponent::Release(); }
  const ZEBMetaClass* GetMetaObject() const override { return ZEBComponent::GetMetaObject(); }
  const char* IsA() const override { return ZEBComponent::IsA(); }
  int IsAKindOf(const char* className) const override { return ZEBComponent::IsAKindOf(className); }

  // This component as its principal base object, or as one of its interfaces (no reference
  // added).
  ZEBBaseUnknown* Principal() noexcept { return static_cast<ZEBComponent*>(this); }
  template <class I>
  I* As() noexcept {
    return static_cast<I*>(this);
  }

 protected:
  ZEBBaseUnknown* FindOwnInterface(const IID& iid) noexcept override {
    ZEBBaseUnknown* found = nullptr;
    ((found = (!found && iid == Interfaces::ClassId()) ? static_cast<Interfaces*>(this) : found),
     ...);
    return found;
  }
};
