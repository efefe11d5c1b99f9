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

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/ZEBComponentRuntime.h"

namespace zeb::standin {
class LiveCounter;

// A short list of plain records, the first N kept in place: a component's few extensions and
// adapters then take no block of their own, and a walk over many components finds them beside
// the principal. Growing past N may throw std::bad_alloc; nothing else throws.
template <class T, std::size_t N>
class InlineRecords {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  InlineRecords() noexcept = default;
  InlineRecords(const InlineRecords&) = delete;
  InlineRecords& operator=(const InlineRecords&) = delete;
  // Takes the records; other is left empty.
  InlineRecords(InlineRecords&& other) noexcept : size_(other.size_), capacity_(other.capacity_) {
    if (other.data_ == other.inline_) {
      for (std::size_t at = 0; at < size_; ++at) inline_[at] = other.inline_[at];
    } else {
      data_ = other.data_;
    }
    other.data_ = other.inline_;
    other.size_ = 0;
    other.capacity_ = N;
  }
  ~InlineRecords() {
    if (data_ != inline_) ::operator delete(data_);
  }

  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  std::size_t size() const noexcept { return size_; }
  T& operator[](std::size_t at) noexcept { return data_[at]; }

  void reserve(std::size_t count) {
    if (count <= capacity_) return;
    T* grown = static_cast<T*>(::operator new(count * sizeof(T)));
    for (std::size_t at = 0; at < size_; ++at) grown[at] = data_[at];
    if (data_ != inline_) ::operator delete(data_);
    data_ = grown;
    capacity_ = static_cast<std::uint32_t>(count);
  }
  void push_back(const T& record) {
    if (size_ == capacity_) reserve(2 * capacity_);
    data_[size_++] = record;
  }
  // The records after it move down.
  void erase(const T* at) noexcept {
    for (T* to = data_ + (at - data_); to + 1 != end(); ++to) *to = to[1];
    --size_;
  }

 private:
  T inline_[N];
  T* data_ = inline_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;
};

}  // namespace zeb::standin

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
    const char* className;  // the runtime's copy of the name, kept to the end of the process
    ZEBBaseUnknown* object;
    const zeb::standin::LiveCounter* counter;
  };
  struct LinkedAdapter {
    IID iid;
    ZEBBaseUnknown* adapter;
    ZEBBaseUnknown** implementationField;
  };
  using Extensions = zeb::standin::InlineRecords<Extension, 1>;
  const ZEBMetaClass* meta_;
  Extensions extensions_;
  zeb::standin::InlineRecords<LinkedAdapter, 2> adapters_;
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
