// The stand-in's components: ZEBBaseUnknown's construction and queries, ZEBComponent, the
// extension and adapter tables of each component, the adapter protocol (Tie_*), BOA objects and
// the call context of forwarded calls; with the runtime lock and the runtime's fatal stop, which
// every unit shares. The rules they keep for their callers are those of
// platform/ZEBComponentRuntime.h.
//
// Rules:
// * One recursive lock (RuntimeLock) guards every component's tables of extensions and adapters,
//   the dictionary, the metaclass registry and the records of the component libraries. The
//   principal and its own interfaces are fixed for the component's life, so they are answered
//   without it; whatever the dictionary answers is made under it, and factories may call back
//   into the runtime (the lock is recursive). Every adapter's AddRef and Release take it, so it
//   is defined here, beside them.
// * Extensions and adapters are counted in the live-object table while they live, components too;
//   the counters are found once and kept in their metaclasses (ZEBRuntimeAccess::CounterOf).
// * An adapter that this thread's Tie_Release unlinked is destroyed without the lock: the tables
//   know it no longer. The call chain of forwarded calls is per thread, and takes no lock.
// * This unit counts through ZEBRuntimeAccess (ReferenceCounts.cpp) and finds bindings in the
//   dictionary (RuntimeDictionary.cpp); the counts call back only to destroy a component.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include "standin/RuntimeAccess.h"

// Defined beside the queries that compare with them, which then compare with constants.
const IID IID_ZEBBaseUnknown = {
    0x3f1c2a70, 0x5b2e, 0x4d71, {0x9a, 0x10, 0x2e, 0x6b, 0x40, 0x8c, 0x11, 0x01}};
const CLSID CLSID_ZEBBaseUnknown = {
    0x3f1c2a71, 0x5b2e, 0x4d71, {0x9a, 0x10, 0x2e, 0x6b, 0x40, 0x8c, 0x11, 0x01}};

using zeb::standin::LiveKind;
using zeb::standin::RuntimeFatal;
using zeb::standin::RuntimeLock;

namespace zeb::standin {
namespace {

// The ids under which every object answers with its component's principal.
bool IsBaseInterface(const IID& iid) noexcept {
  return iid == IID_ZEBBaseUnknown || iid == CLSID_ZEBBaseUnknown;
}

// The names of the extension classes that components were given, to the end of the process;
// under the runtime lock.
std::unordered_set<std::string, NameHash, std::equal_to<>>& ExtensionNames() noexcept {
  return Immortal<std::unordered_set<std::string, NameHash, std::equal_to<>>>();
}

}  // namespace

std::recursive_mutex& RuntimeLock() noexcept {
  return Immortal<std::recursive_mutex>();
}

void RuntimeFatal(const char* what) noexcept {
  std::fprintf(stderr, "component runtime: %s\n", what);
  std::abort();
}

}  // namespace zeb::standin

void ZEBRuntimeAccess::DestroyComponent(ZEBComponent& component) noexcept {
  ZEBComponent::Extensions extensions = [&] {
    std::lock_guard guard(RuntimeLock());
    return ZEBComponent::Extensions(std::move(component.extensions_));
  }();
  // Extensions go first, while the principal they extend is whole; the last made goes first.
  for (std::size_t left = extensions.size(); left > 0; --left) {
    extensions[left - 1].counter->Add(-1);
    delete extensions[left - 1].object;
  }
  delete static_cast<ZEBBaseUnknown*>(&component);
}

HRESULT ZEBRuntimeAccess::QueryComponent(ZEBComponent& component, ZEBBaseUnknown* asked,
                                         const IID& iid, void** oPointer) noexcept {
  *oPointer = nullptr;
  ZEBBaseUnknown* principal = &component;
  // The principal and its own interfaces are fixed for the component's life: no lock.
  if (zeb::standin::IsBaseInterface(iid)) {
    AddRefCount(*principal);
    *oPointer = principal;
    return S_OK;
  }
  if (ZEBBaseUnknown* own = component.FindOwnInterface(iid)) {
    AddRefCount(*principal);
    *oPointer = own;
    return S_OK;
  }
  return QueryBinding(component, asked, iid, oPointer);
}

// The dictionary's part of a query, under the lock.
HRESULT ZEBRuntimeAccess::QueryBinding(ZEBComponent& component, ZEBBaseUnknown* asked,
                                       const IID& iid, void** oPointer) noexcept {
  ZEBBaseUnknown* principal = &component;
  std::lock_guard guard(RuntimeLock());
  const zeb::standin::BindingRecord* binding = FindBinding(component, iid);
  if (!binding) return E_NOINTERFACE;
  ZEBBaseUnknown* answer = binding->Factory()(asked, principal);
  if (!answer) return E_OUTOFMEMORY;
  if (!IsLinkedAdapter(component, iid, answer) && !IsExtension(component, answer)) {
    delete answer;  // an adapter whose extension could not be made
    return E_OUTOFMEMORY;
  }
  answer->AddRef();
  *oPointer = answer;
  return S_OK;
}

// The binding of the component's late type for the interface, or null; under the lock. The
// late type's table is found by its text once and kept in its metaclass.
const zeb::standin::BindingRecord* ZEBRuntimeAccess::FindBinding(const ZEBComponent& component,
                                                                 const IID& iid) noexcept {
  const ZEBMetaClass& meta = *component.meta_;
  auto* table = static_cast<const zeb::standin::LateTypeBindings*>(
      meta.runtime_[kBindingsSlot].load(std::memory_order_relaxed));
  if (!table) {
    // A late type that was never registered has no table: none is made for it, so that a query
    // allocates nothing, and it is looked for again until one is registered.
    table = zeb::standin::FindBindingsOfLateType(meta.GetLateType());
    if (!table) return nullptr;
    meta.runtime_[kBindingsSlot].store(table, std::memory_order_relaxed);
  }
  return table->Find(iid);
}

bool ZEBRuntimeAccess::IsLinkedAdapter(const ZEBComponent& component, const IID& iid,
                                       const ZEBBaseUnknown* adapter) {
  return std::any_of(component.adapters_.begin(), component.adapters_.end(),
                     [&](const auto& link) { return link.iid == iid && link.adapter == adapter; });
}

bool ZEBRuntimeAccess::IsExtension(const ZEBComponent& component, const ZEBBaseUnknown* object) {
  return std::any_of(component.extensions_.begin(), component.extensions_.end(),
                     [&](const auto& extension) { return extension.object == object; });
}

ZEBBaseUnknown* ZEBRuntimeAccess::LinkedAdapter(const ZEBComponent& component, const IID& iid) {
  for (const auto& link : component.adapters_) {
    if (link.iid == iid) return link.adapter;
  }
  return nullptr;
}

// Class names are nearly always the very text of the class's metaclass.
bool ZEBRuntimeAccess::SameName(const char* a, const char* b) noexcept {
  return a == b || std::strcmp(a, b) == 0;
}

// classMeta, when given, is the class's metaclass, whose name is className.
ZEBBaseUnknown* ZEBRuntimeAccess::FindOrMakeExtension(ZEBComponent& component,
                                                      const char* className,
                                                      const ZEBMetaClass* classMeta,
                                                      ZEBObjectFactory factory) {
  for (const auto& extension : component.extensions_) {
    if (SameName(extension.className, className)) {
      return extension.object;
    }
  }
  return MakeExtension(component, className, classMeta, factory);
}

// The first request for the extension: out of the way of every later one.
ZEBBaseUnknown* ZEBRuntimeAccess::MakeExtension(ZEBComponent& component, const char* className,
                                                const ZEBMetaClass* classMeta,
                                                ZEBObjectFactory factory) {
  component.extensions_.reserve(component.extensions_.size() + 1);  // may throw: nothing made
  // The metaclass lives to the end of the process, and keeps the class's counter.
  const char* name = classMeta ? classMeta->GetClassName() : KeptName(className);  // likewise
  const zeb::standin::LiveCounter& counter =
      classMeta ? CounterOf(*classMeta, LiveKind::Extension)
                : zeb::standin::LiveCounterOf(LiveKind::Extension, className);
  ZEBBaseUnknown* object = factory();
  if (!object) return nullptr;
  object->zebPrincipal_ = &component;
  component.extensions_.push_back({name, object, &counter});
  counter.Add(+1);
  return object;
}

// The runtime's copy of a class name, made once per name; under the lock. May throw
// std::bad_alloc.
const char* ZEBRuntimeAccess::KeptName(const char* className) {
  auto& names = zeb::standin::ExtensionNames();
  auto found = names.find(std::string_view(className));
  if (found == names.end()) found = names.emplace(className).first;
  return found->c_str();
}

bool ZEBRuntimeAccess::Link(ZEBComponent& component, const IID& iid, ZEBBaseUnknown* adapter,
                            ZEBBaseUnknown** implementationField) {
  if (LinkedAdapter(component, iid)) return false;
  component.adapters_.push_back({iid, adapter, implementationField});
  adapter->zebPrincipal_ = &component;
  return true;
}

// Unlinks the adapter whose implementation field is at that address; true when it was linked.
bool ZEBRuntimeAccess::Unlink(ZEBComponent& component, ZEBBaseUnknown** implementationField) {
  auto& links = component.adapters_;
  auto found = std::find_if(links.begin(), links.end(), [&](const auto& link) {
    return link.implementationField == implementationField;
  });
  if (found == links.end()) return false;
  links.erase(found);
  return true;
}

// ---- ZEBBaseUnknown ----

// Beside ZEBComponent's constructor and destructor, which then call them directly.
ZEBBaseUnknown::ZEBBaseUnknown() noexcept {
  ZEBRuntimeAccess::StartCount(*this);
}

ZEBBaseUnknown::~ZEBBaseUnknown() = default;

HRESULT ZEBBaseUnknown::QueryInterface(const IID& iid, void** oPointer) {
  if (!oPointer) return E_POINTER;
  *oPointer = nullptr;
  if (zebPrincipal_) return ZEBRuntimeAccess::QueryComponent(*zebPrincipal_, this, iid, oPointer);
  if (zeb::standin::IsBaseInterface(iid)) {
    ZEBRuntimeAccess::AddRefCount(*this);
    *oPointer = this;
    return S_OK;
  }
  return E_NOINTERFACE;
}

const char* ThrowErrorNullVar::what() const noexcept {
  return "use of a null interface handle";
}

void ZEBRaiseNullVar() {
  throw ThrowErrorNullVar();
}

// ---- ZEBComponent ----

ZEBComponent::ZEBComponent(const ZEBMetaClass* lateTypeMeta)
    : meta_(lateTypeMeta ? lateTypeMeta : ZEBBaseUnknown::MetaObject()) {
  ZEBRuntimeAccess::SetSelfPrincipal(*this);
  ZEBRuntimeAccess::CounterOf(*meta_, LiveKind::Component).Add(+1);
}

ZEBComponent::~ZEBComponent() {
  ZEBRuntimeAccess::CounterOf(*meta_, LiveKind::Component).Add(-1);
  ZEBRuntimeAccess::ClearPrincipal(*this);
}

std::int32_t ZEBComponent::ComponentRefCount() const noexcept {
  return ZEBRuntimeAccess::Count(*this);
}

ZEBBaseUnknown* ZEBComponent::FindOwnInterface(const IID&) noexcept {
  return nullptr;
}

// ---- adapters ----

ZEBBaseUnknown* Tie_Link(ZEBBaseUnknown* object, ZEBBaseUnknown* second, const IID& iid) {
  std::lock_guard guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(object, second);
  return component ? ZEBRuntimeAccess::LinkedAdapter(*component, iid) : nullptr;
}

ZEBBaseUnknown* Tie_Construct(ZEBBaseUnknown* adapter, const ZEBMetaClass* adapterMeta,
                              ZEBBaseUnknown** implementation, int revision, ZEBBaseUnknown* object,
                              const char* classId, ENUMTypeOfClass /*classKind*/,
                              ZEBBaseUnknown* bindingValue, ZEBObjectFactory objectFactory,
                              ZEBBaseUnknown* second, ZEBBaseUnknown** runtimeLink) {
  if (!adapter || !implementation || !runtimeLink) return bindingValue;
  *implementation = nullptr;
  *runtimeLink = nullptr;
  if (!adapterMeta || !adapterMeta->GetIID() || !classId || !objectFactory ||
      revision != ZEB_DICTIONARY_REVISION) {
    return bindingValue;
  }
  std::lock_guard guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(object, second);
  if (!component) return bindingValue;
  const IID& iid = *adapterMeta->GetIID();
  const ZEBMetaClass* classMeta = adapterMeta->GetImplementationMetaClass();
  if (classMeta && !ZEBRuntimeAccess::SameName(classMeta->GetClassName(), classId)) {
    classMeta = nullptr;
  }
  try {
    ZEBBaseUnknown* extension =
        ZEBRuntimeAccess::FindOrMakeExtension(*component, classId, classMeta, objectFactory);
    if (!extension || !ZEBRuntimeAccess::Link(*component, iid, adapter, implementation)) {
      return bindingValue;
    }
    *implementation = extension;
  } catch (const std::bad_alloc&) {
    return bindingValue;
  }
  *runtimeLink = component;
  ZEBRuntimeAccess::AddRefCount(*component);  // the adapter's hold on its component
  ZEBRuntimeAccess::CounterOf(*adapterMeta, LiveKind::Adapter).Add(+1);
  const zeb::standin::BindingRecord* record = ZEBRuntimeAccess::FindBinding(*component, iid);
  if (record && ZEBRuntimeAccess::SameName(record->ClassMeta()->GetClassName(), classId)) {
    return const_cast<zeb::standin::BindingRecord*>(record);
  }
  return bindingValue;
}

HRESULT Tie_Query(ZEBBaseUnknown* adapter, ZEBBaseUnknown* /*implementation*/,
                  ZEBBaseUnknown* runtimeLink, const ZEBMetaClass* adapterMeta, int /*revision*/,
                  const IID& iid, void** oPointer) {
  if (!oPointer) return E_POINTER;
  *oPointer = nullptr;
  if (adapter && adapterMeta && adapterMeta->GetIID() && iid == *adapterMeta->GetIID()) {
    adapter->AddRef();
    *oPointer = adapter;
    return S_OK;
  }
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(runtimeLink);
  if (!component) return E_NOINTERFACE;
  return ZEBRuntimeAccess::QueryComponent(*component, adapter, iid, oPointer);
}

std::uint32_t Tie_AddRef(ZEBBaseUnknown* /*implementation*/, ENUMTypeOfClass /*kind*/,
                         std::int32_t* count) {
  std::lock_guard guard(RuntimeLock());
  return static_cast<std::uint32_t>(++*count);
}

namespace {
// The implementation field of the adapter this thread's Tie_Release unlinked last, which its
// destructor is about to destroy.
ZEB_FAST_THREAD_LOCAL ZEBBaseUnknown** tUnlinkedAdapter = nullptr;
}  // namespace

std::uint32_t Tie_Release(int* deleteFlag, ZEBBaseUnknown** implementation,
                          ZEBBaseUnknown* runtimeLink, ENUMTypeOfClass /*kind*/,
                          std::int32_t* count) {
  std::lock_guard guard(RuntimeLock());
  if (*count <= 0) RuntimeFatal("Release of an adapter whose count is already zero");
  if (--*count == 0) {
    // Unlinked at once, so that no request finds an adapter on its way out.
    if (ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(runtimeLink);
        component && ZEBRuntimeAccess::Unlink(*component, implementation)) {
      tUnlinkedAdapter = implementation;
    }
    *deleteFlag = 1;
  }
  return static_cast<std::uint32_t>(*count);
}

void Tie_Destruct(ZEBBaseUnknown* adapter, ZEBBaseUnknown** implementation,
                  ENUMTypeOfClass /*kind*/, std::int32_t count) {
  if (count != 0) RuntimeFatal("an adapter destroyed while it is still referenced");
  // The adapter that this thread's last Tie_Release unlinked goes without the lock: the tables
  // know it no longer, and the rest is the adapter's own.
  const bool unlinked = tUnlinkedAdapter == implementation;
  tUnlinkedAdapter = nullptr;
  ZEBComponent* component = nullptr;
  {
    std::unique_lock guard(RuntimeLock(), std::defer_lock);
    if (!unlinked) guard.lock();
    component = ZEBRuntimeAccess::ComponentOf(adapter);
    if (!component || !*implementation) return;  // its construction failed: nothing to undo
    if (!unlinked) ZEBRuntimeAccess::Unlink(*component, implementation);
  }
  ZEBRuntimeAccess::CounterOf(*adapter->GetMetaObject(), LiveKind::Adapter).Add(-1);
  *implementation = nullptr;
  ZEBRuntimeAccess::ClearPrincipal(*adapter);
  ZEBRuntimeAccess::ReleaseCount(*component);
}

namespace {
ZEB_FAST_THREAD_LOCAL const Tie_StackCtx* tCallChain = nullptr;
}

ZEBBaseUnknown* Tie_StackCtx::Run(ZEBBaseUnknown* bindingValue, ZEBBaseUnknown* implementation) {
  if (!implementation) RuntimeFatal("a forwarded call without an implementation");
  if (!pushed_) {
    previous_ = tCallChain;
    tCallChain = this;
    pushed_ = true;
  }
  binding_ = bindingValue;
  implementation_ = implementation;
  return implementation;
}

Tie_StackCtx::~Tie_StackCtx() {
  if (pushed_) tCallChain = previous_;
}

const Tie_StackCtx* Tie_StackCtx::Current() noexcept {
  return tCallChain;
}

IUnknown* ToCreateBOA(ZEBBaseUnknown* object, ZEBBaseUnknown* second, const ZEBMetaClass* classMeta,
                      const IID& /*iid*/, ZEBObjectFactory objectFactory) {
  if (!classMeta || !objectFactory) return nullptr;
  std::lock_guard guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(object, second);
  if (!component) return nullptr;
  try {
    return ZEBRuntimeAccess::FindOrMakeExtension(*component, classMeta->GetClassName(), classMeta,
                                                 objectFactory);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
