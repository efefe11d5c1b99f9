// ZEBBaseUnknown, the counted base of every component object, and the _var handles.
//
// The rules that hold for every object and handle are written down once, in
// platform/ZEBComponentRuntime.h, with the runtime that makes them true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/ZEBTypes.h"

class ZEBMetaClass;
class ZEBComponent;
class ZEBRuntimeAccess;

ZEB_PLATFORM_API extern const IID IID_ZEBBaseUnknown;
ZEB_PLATFORM_API extern const CLSID CLSID_ZEBBaseUnknown;

// Declares the id and the metaclass of an interface; every interface of the platform and of the
// libraries built on it begins with this line.
#define ZEB_DECLARE_INTERFACE(Interface)            \
 public:                                            \
  static const IID& ClassId() noexcept;             \
  static const ZEBMetaClass* MetaObject() noexcept; \
                                                    \
 private:

class ZEB_PLATFORM_API ZEBBaseUnknown {
 public:
  ZEBBaseUnknown() noexcept;
  // A copy is a new object of its own: one reference, in no component.
  ZEBBaseUnknown(const ZEBBaseUnknown&) noexcept : ZEBBaseUnknown() {}
  // Assignment keeps the object's identity, count and component.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): it changes nothing, not even on itself
  ZEBBaseUnknown& operator=(const ZEBBaseUnknown&) noexcept { return *this; }

  // The table of operations, in this order.
  virtual HRESULT QueryInterface(const IID& iid, void** oPointer);
  virtual std::uint32_t AddRef();
  virtual std::uint32_t Release();
  virtual ~ZEBBaseUnknown();
  virtual const ZEBMetaClass* GetMetaObject() const;
  virtual const char* IsA() const;
  virtual int IsAKindOf(const char* className) const;

  static const IID& ClassId() noexcept { return IID_ZEBBaseUnknown; }
  static const ZEBMetaClass* MetaObject() noexcept;

  // The component allocator: returns null when memory cannot be had, and then a new-expression
  // yields null without constructing anything.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

 private:
  friend class ZEBComponent;
  friend class ZEBRuntimeAccess;
  // The principal of the component this object belongs to; null for an object of its own.
  ZEBComponent* zebPrincipal_ = nullptr;
  // Storage in which the runtime keeps the object's reference count (for a principal, its
  // component's); only the runtime reads or writes it.
  alignas(std::int64_t) unsigned char zebCount_[16];
};

// The platform's null-handle error: raised when a null _var handle is used.
class ZEB_PLATFORM_API ThrowErrorNullVar : public std::exception {
 public:
  const char* what() const noexcept override;
};

[[noreturn]] ZEB_PLATFORM_API void ZEBRaiseNullVar();

// A counted handle on one interface of a component.
//
//   PLMIPosCoreObject_var object;            // null
//   object.CastTo(entity);                   // entity's PLMIPosCoreObject view, or null
//   if (!!object) object->GetID(id);         // a null handle raises ThrowErrorNullVar
//
// Construction from a raw pointer and copies share the reference (the count goes up by one);
// Attach takes over a reference the caller holds; Detach hands the reference back; Put empties
// the handle and gives its slot to an out parameter that stores a counted pointer.
template <class I>
class ZEBVar {
 public:
  ZEBVar() noexcept = default;
  ZEBVar(std::nullptr_t) noexcept {}  // NOLINT
  explicit ZEBVar(I* pointer) noexcept : pointer_(pointer) {
    if (pointer_) pointer_->AddRef();
  }
  ZEBVar(const ZEBVar& other) noexcept : ZEBVar(other.pointer_) {}
  ZEBVar(ZEBVar&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  // A handle on an interface converts to a handle on its base, keeping the same pointer.
  template <class J, class = std::enable_if_t<!std::is_same_v<I, J> && std::is_base_of_v<I, J>>>
  ZEBVar(const ZEBVar<J>& other) noexcept : ZEBVar(static_cast<I*>(other.Get())) {}  // NOLINT
  ~ZEBVar() { Reset(); }

  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): copy and swap
  ZEBVar& operator=(const ZEBVar& other) noexcept {
    ZEBVar(other).Swap(*this);
    return *this;
  }
  ZEBVar& operator=(ZEBVar&& other) noexcept {
    ZEBVar(std::move(other)).Swap(*this);
    return *this;
  }
  ZEBVar& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  static ZEBVar Attach(I* pointer) noexcept {
    ZEBVar handle;
    handle.pointer_ = pointer;
    return handle;
  }
  [[nodiscard]] I* Detach() noexcept { return std::exchange(pointer_, nullptr); }
  I*& Put() noexcept {
    Reset();
    return pointer_;
  }
  void Reset() noexcept {
    if (I* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  void Swap(ZEBVar& other) noexcept { std::swap(pointer_, other.pointer_); }

  // Replaces the content by the view of the component under I, or null when it does not
  // answer (or the pointer is null).
  ZEBVar& CastTo(ZEBBaseUnknown* component) {
    void* view = nullptr;
    if (component && component->QueryInterface(I::ClassId(), &view) >= 0 && view) {
      *this = Attach(static_cast<I*>(static_cast<ZEBBaseUnknown*>(view)));
    } else {
      Reset();
    }
    return *this;
  }
  template <class J>
  ZEBVar& CastTo(const ZEBVar<J>& handle) {
    return CastTo(handle.Get());
  }

  I* Get() const noexcept { return pointer_; }
  I* operator->() const {
    if (!pointer_) ZEBRaiseNullVar();
    return pointer_;
  }
  I& operator*() const { return *operator->(); }
  bool operator!() const noexcept { return pointer_ == nullptr; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

  friend bool operator==(const ZEBVar& a, const ZEBVar& b) noexcept {
    return a.pointer_ == b.pointer_;
  }
  friend bool operator==(const ZEBVar& a, std::nullptr_t) noexcept { return !a.pointer_; }

 private:
  I* pointer_ = nullptr;
};

// The handle of interface I on whatever component answers it (null when none does).
template <class I, class P>
ZEBVar<I> ZEBCast(const P& component) {
  ZEBVar<I> handle;
  if constexpr (std::is_pointer_v<P>) {
    handle.CastTo(component);
  } else {
    handle.CastTo(component.Get());
  }
  return handle;
}

using ZEBBaseUnknown_var = ZEBVar<ZEBBaseUnknown>;
using IUnknown = ZEBBaseUnknown;

// Declares one operation of an interface from its entry in the interface's operation list:
//   #define IMyThing_OPERATIONS(X) X(Open, (int iMode), (iMode))
//   class IMyThing : public ZEBBaseUnknown { ... IMyThing_OPERATIONS(ZEB_PURE_OPERATION) };
#define ZEB_PURE_OPERATION(name, parameters, arguments) virtual HRESULT name parameters = 0;
