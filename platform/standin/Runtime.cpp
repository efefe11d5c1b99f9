// The component runtime of the stand-in platform. Its rules are stated in
// platform/ZEBComponentRuntime.h.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/standin/RuntimeHost.h"
#include "platform/standin/RuntimeInternal.h"

const IID IID_ZEBBaseUnknown = {
    0x3f1c2a70, 0x5b2e, 0x4d71, {0x9a, 0x10, 0x2e, 0x6b, 0x40, 0x8c, 0x11, 0x01}};
const CLSID CLSID_ZEBBaseUnknown = {
    0x3f1c2a71, 0x5b2e, 0x4d71, {0x9a, 0x10, 0x2e, 0x6b, 0x40, 0x8c, 0x11, 0x01}};

namespace zeb::standin {
namespace {

// A count far from zero, set while a component is destroyed.
constexpr std::int32_t kStabilisedCount = 1 << 30;

// The late type is compared as whole text and no base class is tried, so a binding entered for one
// late type does not answer for a type derived from it.
struct BindingKey {
  std::string lateType;
  IID iid;
  friend bool operator==(const BindingKey&, const BindingKey&) = default;
};
struct BindingKeyHash {
  std::size_t operator()(const BindingKey& key) const noexcept {
    return std::hash<std::string>{}(key.lateType) ^ (ZEBGuidHash{}(key.iid) << 1);
  }
};

// The runtime's record of one (class, interface) binding: the dictionary entry, and the binding
// value that adapters of the binding carry.
class BindingRecord final : public ZEBBaseUnknown {
 public:
  BindingRecord(const ZEBMetaClass* classMeta, ZEBInterfaceFactory factory)
      : classMeta_(classMeta), factory_(factory) {}
  const ZEBMetaClass* ClassMeta() const { return classMeta_; }
  ZEBInterfaceFactory Factory() const { return factory_; }

 private:
  const ZEBMetaClass* classMeta_;
  ZEBInterfaceFactory factory_;
};

// A library whose factories were given to the dictionary: kept loaded once pinned, with the
// registrations of it that were refused, for the host's load to report.
struct LibraryRecord {
  bool pinned = false;
  std::vector<std::string> refused;
};

struct Registry {
  std::unordered_map<std::string, const ZEBMetaClass*> classMetas;
  std::unordered_map<std::string, const ZEBMetaClass*> interfaceMetas;
  // Every block of the metaclass allocator, so that metaclasses stay reachable to the end.
  std::vector<void*> metaBlocks;
  std::deque<BindingRecord> bindings;  // stable addresses, never freed
  std::unordered_map<BindingKey, BindingRecord*, BindingKeyHash> dictionary;
  // By the library's link map, which stays valid: every library recorded here is pinned.
  std::map<const link_map*, LibraryRecord> libraries;
  // Refusals of a known library that found no memory to be recorded; every load reports them.
  std::size_t unrecordedRefusals = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives to the end of the process
  return *registry;
}

struct LiveTable {
  std::mutex lock;
  // Per kind, then per class; looked up by the class's own text, so counting allocates only for
  // a class seen for the first time.
  std::map<LiveKind, std::map<std::string, std::int64_t, std::less<>>> counts;
};

LiveTable& TheLiveTable() {
  static LiveTable* table = new LiveTable;
  return *table;
}

struct FaultState {
  std::atomic<int> seen{0};
  std::atomic<int> failAt{0};  // 0: disarmed
  std::atomic<bool> persistent{false};
  std::atomic<bool> metaClassesToo{false};
  std::atomic<int> injected{0};
};

FaultState& Faults() {
  static FaultState state;
  return state;
}

// True when this allocation must fail.
bool InjectFault(bool metaClass) noexcept {
  // A failAt of 0 leaves the counters alone, so allocations are numbered only while a fault is
  // armed. With failAt 3, allocations 1 and 2 succeed and 3 fails; 4 succeeds again in single mode
  // and fails in persistent mode. Metaclass allocations that are not covered take no number, so
  // they do not shift the others.
  FaultState& faults = Faults();
  const int failAt = faults.failAt.load();
  if (failAt == 0 || (metaClass && !faults.metaClassesToo.load())) return false;
  const int number = ++faults.seen;
  const bool fail = faults.persistent.load() ? number >= failAt : number == failAt;
  if (fail) ++faults.injected;
  return fail;
}

}  // namespace

bool InjectAllocationFault() noexcept {
  return InjectFault(false);
}

namespace {

// The ids under which every object answers with its component's principal.
bool IsBaseInterface(const IID& iid) noexcept {
  return iid == IID_ZEBBaseUnknown || iid == CLSID_ZEBBaseUnknown;
}

const char* KindName(LiveKind kind) {
  switch (kind) {
    case LiveKind::Component:
      return "component";
    case LiveKind::Extension:
      return "extension";
    case LiveKind::Adapter:
      return "adapter";
    case LiveKind::ClientCoreObject:
      return "client-core object";
    case LiveKind::AllocatorBlock:
      return "allocator block";
  }
  return "?";
}

// Builds the live-table name of an adapter, such as IFoo on Foo. The count taken in Tie_Construct
// and the one given back in Tie_Destruct must produce the same text, or they would land in
// different rows and not cancel.
std::string AdapterName(const ZEBMetaClass* adapterMeta) {
  std::string name = adapterMeta->GetClassName();
  if (const ZEBMetaClass* implementation = adapterMeta->GetImplementationMetaClass()) {
    name += " on ";
    name += implementation->GetClassName();
  }
  return name;
}

}  // namespace

// Recursive because locked code comes back to it: fct_RetrieveMetaObject holds it while
// ZEBMetaClass::operator new takes it again, and QueryComponent holds it across a factory that may
// call the Tie functions. It is never deleted, so destructors that run at process exit can still
// lock it.
std::recursive_mutex& RuntimeLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

void RuntimeFatal(const char* what) noexcept {
  std::fprintf(stderr, "component runtime: %s\n", what);
  std::abort();
}

// Interface metaclasses are shared by name: the first call for a name creates one, and later calls
// get it back whatever iid they pass. Null means no memory; nothing is recorded then, so a later
// call tries again.
const ZEBMetaClass* InterfaceMetaClass(const char* name, const IID& iid) noexcept {
  std::lock_guard guard(RuntimeLock());
  Registry& registry = TheRegistry();
  try {
    auto found = registry.interfaceMetas.find(name);
    if (found != registry.interfaceMetas.end()) return found->second;
    auto* meta = new ZEBMetaClass(name, TypeOfClass_Interface, ZEBBaseUnknown::MetaObject(), "",
                                  "ZEBPlatform", &iid);
    if (meta) registry.interfaceMetas.emplace(name, meta);
    return meta;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace zeb::standin

using zeb::standin::LiveKind;
using zeb::standin::LiveObjects;
using zeb::standin::RuntimeFatal;
using zeb::standin::RuntimeLock;
using zeb::standin::TheRegistry;

// The runtime's access to the private parts of objects and components.
class ZEBRuntimeAccess {
 public:
  static ZEBComponent* ComponentOf(ZEBBaseUnknown* object) noexcept {
    return object ? object->zebPrincipal_ : nullptr;
  }
  static ZEBComponent* ComponentOf(ZEBBaseUnknown* object, ZEBBaseUnknown* second) noexcept {
    ZEBComponent* component = ComponentOf(second);
    return component ? component : ComponentOf(object);
  }

  static std::uint32_t AddRefCount(ZEBBaseUnknown& object) noexcept {
    return static_cast<std::uint32_t>(++object.zebRefs_);
  }

  // Release of an object of its own or of a principal.
  static std::uint32_t ReleaseCount(ZEBBaseUnknown& object) noexcept {
    const std::int32_t count = --object.zebRefs_;
    if (count > 0) return static_cast<std::uint32_t>(count);
    if (count < 0) RuntimeFatal("Release of an object whose count is already zero");
    // Destructors may still take and drop references to this object while it dies. Starting from 1
    // << 30, or 1073741824, such a pair moves the count up and back without reaching zero, so
    // destruction is not entered a second time.
    object.zebRefs_ = zeb::standin::kStabilisedCount;
    if (object.zebPrincipal_) {
      DestroyComponent(*object.zebPrincipal_);
    } else {
      delete &object;
    }
    return 0;
  }

  // Runs when the component's count has reached zero. A linked adapter holds a reference to its
  // component until its own destruction, so only extensions are left to delete here.
  static void DestroyComponent(ZEBComponent& component) noexcept {
    std::vector<ZEBComponent::Extension> extensions;
    {
      std::lock_guard guard(RuntimeLock());
      extensions.swap(component.extensions_);
    }
    // Extensions go first, while the principal they extend is whole; the last made goes first.
    for (auto extension = extensions.rbegin(); extension != extensions.rend(); ++extension) {
      LiveObjects::Count(LiveKind::Extension, extension->className.c_str(), -1);
      delete extension->object;
    }
    delete static_cast<ZEBBaseUnknown*>(&component);
  }

  // Answers in a fixed order: base ids give the principal, then the component's own interfaces are
  // tried, then the dictionary entry for its late type. Because the base ids lead to the principal
  // whichever object was asked, comparing those pointers tells whether two interfaces belong to
  // one component. The output stays null on failure, and a success carries one reference.
  static HRESULT QueryComponent(ZEBComponent& component, ZEBBaseUnknown* asked, const IID& iid,
                                void** oPointer) noexcept {
    *oPointer = nullptr;
    // Held across the factory call as well, so two threads asking for the same interface cannot
    // both build and link an adapter.
    std::lock_guard guard(RuntimeLock());
    ZEBBaseUnknown* principal = &component;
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
    const zeb::standin::BindingRecord* binding = FindBinding(component.LateType(), iid);
    if (!binding) return E_NOINTERFACE;
    ZEBBaseUnknown* answer = binding->Factory()(asked, principal);
    if (!answer) return E_OUTOFMEMORY;
    // A usable answer is known to the component, either as the adapter linked for this iid or as
    // one of its extensions; anything else has no owner there and is not handed out.
    if (!IsLinkedAdapter(component, iid, answer) && !IsExtension(component, answer)) {
      delete answer;  // an adapter whose extension could not be made
      return E_OUTOFMEMORY;
    }
    answer->AddRef();
    *oPointer = answer;
    return S_OK;
  }

  static const zeb::standin::BindingRecord* FindBinding(const char* lateType, const IID& iid) {
    auto& dictionary = TheRegistry().dictionary;
    auto found = dictionary.find({lateType, iid});
    return found == dictionary.end() ? nullptr : found->second;
  }

  static bool IsLinkedAdapter(const ZEBComponent& component, const IID& iid,
                              const ZEBBaseUnknown* adapter) {
    return std::any_of(
        component.adapters_.begin(), component.adapters_.end(),
        [&](const auto& link) { return link.iid == iid && link.adapter == adapter; });
  }
  static bool IsExtension(const ZEBComponent& component, const ZEBBaseUnknown* object) {
    return std::any_of(component.extensions_.begin(), component.extensions_.end(),
                       [&](const auto& extension) { return extension.object == object; });
  }

  static ZEBBaseUnknown* LinkedAdapter(const ZEBComponent& component, const IID& iid) {
    for (const auto& link : component.adapters_) {
      if (link.iid == iid) return link.adapter;
    }
    return nullptr;
  }

  // An extension is made once for each class name in a component and then shared, so two adapters
  // of the same implementing class reach the same object and the same state. The component owns it
  // and deletes it in DestroyComponent. A factory that returns null adds nothing to the list.
  static ZEBBaseUnknown* FindOrMakeExtension(ZEBComponent& component, const char* className,
                                             ZEBObjectFactory factory) {
    for (const auto& extension : component.extensions_) {
      if (extension.className == className) return extension.object;
    }
    component.extensions_.reserve(component.extensions_.size() + 1);  // may throw: nothing made
    ZEBBaseUnknown* object = factory();
    if (!object) return nullptr;
    // From here on the ZEBBaseUnknown versions of QueryInterface, AddRef and Release forward to
    // the component, and the extension's own count is no longer used.
    object->zebPrincipal_ = &component;
    component.extensions_.push_back({className, object});
    LiveObjects::Count(LiveKind::Extension, className, +1);
    return object;
  }

  static bool Link(ZEBComponent& component, const IID& iid, ZEBBaseUnknown* adapter,
                   ZEBBaseUnknown** implementationField) {
    // A component has one adapter per interface; a second is turned down before anything is
    // changed. The address of the implementation field is stored because Tie_Release is given that
    // address, and not the adapter, when it has to unlink.
    if (LinkedAdapter(component, iid)) return false;
    component.adapters_.push_back({iid, adapter, implementationField});
    adapter->zebPrincipal_ = &component;
    return true;
  }

  // Unlinks the adapter whose implementation field is at that address; true when it was linked.
  static bool Unlink(ZEBComponent& component, ZEBBaseUnknown** implementationField) {
    // Finding nothing is normal: Tie_Release unlinks at the last reference, and Tie_Destruct then
    // asks again for the same field.
    auto& links = component.adapters_;
    auto found = std::find_if(links.begin(), links.end(), [&](const auto& link) {
      return link.implementationField == implementationField;
    });
    if (found == links.end()) return false;
    links.erase(found);
    return true;
  }

  static void ClearPrincipal(ZEBBaseUnknown& object) noexcept { object.zebPrincipal_ = nullptr; }
  static void SetSelfPrincipal(ZEBComponent& component) noexcept {
    component.zebPrincipal_ = &component;
  }
  static std::int32_t Count(const ZEBBaseUnknown& object) noexcept { return object.zebRefs_; }
};

// ---- ZEBBaseUnknown ----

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

std::uint32_t ZEBBaseUnknown::AddRef() {
  // References to a component and to its extensions land on the principal's count, so holding one
  // of them keeps the others alive. Release must pick the same object as this does.
  ZEBBaseUnknown* counted = zebPrincipal_ ? zebPrincipal_ : this;
  return ZEBRuntimeAccess::AddRefCount(*counted);
}

std::uint32_t ZEBBaseUnknown::Release() {
  ZEBBaseUnknown* counted = zebPrincipal_ ? zebPrincipal_ : this;
  return ZEBRuntimeAccess::ReleaseCount(*counted);
}

ZEBBaseUnknown::~ZEBBaseUnknown() = default;

const ZEBMetaClass* ZEBBaseUnknown::GetMetaObject() const {
  return MetaObject();
}

const char* ZEBBaseUnknown::IsA() const {
  const ZEBMetaClass* meta = GetMetaObject();
  return meta ? meta->GetClassName() : "";
}

int ZEBBaseUnknown::IsAKindOf(const char* className) const {
  const ZEBMetaClass* meta = GetMetaObject();
  return meta ? meta->IsAKindOf(className) : 0;
}

const ZEBMetaClass* ZEBBaseUnknown::MetaObject() noexcept {
  static const ZEBMetaClass* meta = [] {
    // Taken straight from malloc, past ZEBMetaClass::operator new, so neither fault injection nor
    // the block list touches the root metaclass. The static is set once: if malloc fails here,
    // null remains the answer for the rest of the process.
    void* block = std::malloc(sizeof(ZEBMetaClass));  // never freed, never counted
    return block ? ::new (block) ZEBMetaClass("ZEBBaseUnknown", TypeOfClass_Interface, nullptr, "",
                                              "ZEBPlatform", &IID_ZEBBaseUnknown)
                 : nullptr;
  }();
  return meta;
}

// Because this is noexcept, a null result makes the new expression skip the constructor and yield
// null, so code that creates objects tests for null instead of catching an exception.
void* ZEBBaseUnknown::operator new(std::size_t size) noexcept {
  if (zeb::standin::InjectFault(false)) return nullptr;
  void* block = std::malloc(size);
  if (block) LiveObjects::Count(LiveKind::AllocatorBlock, "ZEBBaseUnknown allocator", +1);
  return block;
}

void ZEBBaseUnknown::operator delete(void* block) noexcept {
  if (!block) return;
  LiveObjects::Count(LiveKind::AllocatorBlock, "ZEBBaseUnknown allocator", -1);
  std::free(block);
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
  LiveObjects::Count(LiveKind::Component, meta_->GetClassName(), +1);
}

ZEBComponent::~ZEBComponent() {
  LiveObjects::Count(LiveKind::Component, meta_->GetClassName(), -1);
  ZEBRuntimeAccess::ClearPrincipal(*this);
}

std::int32_t ZEBComponent::ComponentRefCount() const noexcept {
  return ZEBRuntimeAccess::Count(*this);
}

// By default a component has no interfaces of its own and they come from the dictionary. An
// override returns its pointer without adding a reference, since QueryComponent adds it to the
// principal.
ZEBBaseUnknown* ZEBComponent::FindOwnInterface(const IID&) noexcept {
  return nullptr;
}

// ---- ZEBMetaClass ----

void* ZEBMetaClass::operator new(std::size_t size) noexcept {
  if (zeb::standin::InjectFault(true)) return nullptr;
  std::lock_guard guard(RuntimeLock());
  try {
    auto& blocks = TheRegistry().metaBlocks;
    // Room is made before the block exists, so push_back below cannot throw and lose a block that
    // is already allocated.
    blocks.reserve(blocks.size() + 1);
    void* block = std::malloc(size);
    if (block) blocks.push_back(block);
    return block;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The language also calls this when a ZEBMetaClass constructor throws, for example when copying a
// name finds no memory. The block leaves the list before it is freed, so that metaBlocks holds no
// dangling pointer.
void ZEBMetaClass::operator delete(void* block) noexcept {
  if (!block) return;
  std::lock_guard guard(RuntimeLock());
  auto& blocks = TheRegistry().metaBlocks;
  blocks.erase(std::remove(blocks.begin(), blocks.end(), block), blocks.end());
  std::free(block);
}

// Describes an adapter: its base is the interface's metaclass, so IsAKindOf also accepts the
// interface and its bases, while late type and framework come from the implementing class. A null
// classMeta gives empty texts and a null implementation.
ZEBMetaClass::ZEBMetaClass(const IID* iid, const char* interfaceName,
                           const ZEBMetaClass* interfaceMeta, const ZEBMetaClass* classMeta,
                           ENUMTypeOfClass kind)
    : ZEBMetaClass(interfaceName, kind, interfaceMeta, classMeta ? classMeta->GetLateType() : "",
                   classMeta ? classMeta->GetFramework() : "", iid) {
  implementation_ = classMeta;
}

ZEBMetaClass::ZEBMetaClass(const char* className, ENUMTypeOfClass kind,
                           const ZEBMetaClass* baseMeta, const char* lateType,
                           const char* framework, const IID* iid)
    : name_(className ? className : ""),
      kind_(kind),
      base_(baseMeta),
      lateType_(lateType ? lateType : ""),
      framework_(framework ? framework : "") {
  if (iid) {
    iid_ = *iid;
    hasIid_ = true;
  }
}

ZEBMetaClass::~ZEBMetaClass() = default;

int ZEBMetaClass::IsAKindOf(const char* className) const noexcept {
  if (!className) return 0;
  for (const ZEBMetaClass* meta = this; meta; meta = meta->base_) {
    if (meta->name_ == className) return 1;
  }
  return 0;
}

// Class metaclasses are shared by name, in a table separate from the interface ones: a later call
// with the same className gets the first metaclass back, and its kind, baseMeta, lateType and
// framework are ignored. A null name, a different revision or lack of memory gives null.
const ZEBMetaClass* fct_RetrieveMetaObject(const char* className, ENUMTypeOfClass kind,
                                           const ZEBMetaClass* baseMeta, const char* lateType,
                                           const char* framework, int revision) {
  if (!className || revision != ZEB_METACLASS_REVISION) return nullptr;
  std::lock_guard guard(RuntimeLock());
  auto& metas = TheRegistry().classMetas;
  try {
    auto found = metas.find(className);
    if (found != metas.end()) return found->second;
    auto* meta = new ZEBMetaClass(className, kind, baseMeta, lateType, framework, nullptr);
    if (meta) metas.emplace(className, meta);
    return meta;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- the interface dictionary ----

namespace zeb::standin {
namespace {

// Where a factory's code lives: its library, and its exported name when it has one.
struct FactoryOrigin {
  const link_map* library = nullptr;
  const char* name = nullptr;
};

// Called outside the runtime lock, as the loader takes its own lock here.
FactoryOrigin OriginOf(ZEBInterfaceFactory factory) noexcept {
  Dl_info info{};
  link_map* library = nullptr;
  if (!factory || !dladdr1(reinterpret_cast<const void*>(factory), &info,
                           reinterpret_cast<void**>(&library), RTLD_DL_LINKMAP)) {
    return {};
  }
  // dladdr1 can succeed without a matching symbol; dli_sname is then null and EntryName builds a
  // name from the metaclasses instead.
  return {library, info.dli_sname};
}

// Keeps the library loaded to the end of the process, so that a host's dlclose leaves the code
// that the dictionary holds in place; true when it stays (the main program always does). Called
// outside the runtime lock.
bool Pin(const link_map* library) noexcept {
  {
    std::lock_guard guard(RuntimeLock());
    const auto& libraries = TheRegistry().libraries;
    auto found = libraries.find(library);
    if (found != libraries.end() && found->second.pinned) return true;
  }
  // The loader leaves the main program's name empty, and the main program cannot be unloaded, so
  // it needs no dlopen. For a library, RTLD_NOLOAD finds only one that is already loaded and
  // RTLD_NODELETE marks it to stay mapped after its last dlclose.
  const bool mainProgram = !library->l_name || !*library->l_name;
  // The handle is never closed.
  if (!mainProgram && !dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
    return false;
  }
  std::lock_guard guard(RuntimeLock());
  try {
    TheRegistry().libraries[library].pinned = true;
  } catch (const std::bad_alloc&) {
    // Pinned all the same; its refusals are then counted without their library.
  }
  return true;
}

// Why an entry cannot be entered, or null when it can.
const char* Defect(const ZEBMetaClass* classMeta, const ZEBMetaClass* interfaceMeta,
                   ZEBInterfaceFactory factory, const char* libraryToLoad, int revision) noexcept {
  // The first defect found is the one reported. Null also promises that both metaclasses and the
  // interface's IID exist, which ZEBFillDictionary depends on when it dereferences them to build
  // the key.
  if (!classMeta) return "no class metaclass";
  if (!interfaceMeta || !interfaceMeta->GetIID()) return "no interface metaclass";
  if (!factory) return "no factory";
  if (libraryToLoad) return "names a library to load";
  if (revision != ZEB_DICTIONARY_REVISION) return "another revision";
  return nullptr;
}

std::string EntryName(const FactoryOrigin& origin, const ZEBMetaClass* classMeta,
                      const ZEBMetaClass* interfaceMeta) {
  if (origin.name) return origin.name;
  std::string name = classMeta ? classMeta->GetClassName() : "?";
  name += " for ";
  name += interfaceMeta ? interfaceMeta->GetClassName() : "?";
  return name;
}

// Under the runtime lock: keeps a refusal for the host's load of the factory's library.
void RecordRefusal(const FactoryOrigin& origin, const ZEBMetaClass* classMeta,
                   const ZEBMetaClass* interfaceMeta, const char* why) noexcept {
  if (!origin.library) return;  // no factory: there is no library to tell
  Registry& registry = TheRegistry();
  try {
    auto found = registry.libraries.find(origin.library);
    // Only a pinned library has a record, which keeps the link map used as the key valid. A
    // refusal for a library without a record, or one whose text finds no memory, falls through to
    // the plain count below.
    if (found != registry.libraries.end()) {
      found->second.refused.push_back(EntryName(origin, classMeta, interfaceMeta) + ": " + why);
      return;
    }
  } catch (const std::bad_alloc&) {
  }
  ++registry.unrecordedRefusals;
}

}  // namespace

ComponentLibraryLoad LoadComponentLibrary(const char* path) {
  ComponentLibraryLoad load;
  // Constructors of the library's static objects run inside this call, and a ZEBFillDictionary
  // among them takes the runtime lock, so the lock is taken here only after dlopen returns. By
  // then their refusals are recorded and can be read below.
  load.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!load.handle) {
    const char* error = dlerror();
    load.error = error ? error : "the library cannot be opened";
    return load;
  }
  link_map* library = nullptr;
  if (dlinfo(load.handle, RTLD_DI_LINKMAP, &library) != 0) library = nullptr;
  std::lock_guard guard(RuntimeLock());
  const Registry& registry = TheRegistry();
  auto found = registry.libraries.find(library);
  // Copied and not cleared, so opening a library that is already loaded reports its refusals
  // again.
  if (found != registry.libraries.end()) load.refused = found->second.refused;
  if (registry.unrecordedRefusals) {
    load.refused.push_back(std::to_string(registry.unrecordedRefusals) +
                           " refused registrations of libraries that could not be recorded");
  }
  return load;
}

}  // namespace zeb::standin

ZEBFillDictionary::ZEBFillDictionary(const ZEBMetaClass* classMeta,
                                     const ZEBMetaClass* interfaceMeta, ZEBInterfaceFactory factory,
                                     const char* libraryToLoad, int revision) noexcept {
  // The origin and the pin come first, before the lock, because both call the loader. Pinning is
  // tried even for an entry that will prove defective, since RecordRefusal can name a refusal only
  // under a library that has a record.
  const zeb::standin::FactoryOrigin origin = zeb::standin::OriginOf(factory);
  const bool pinned = origin.library && zeb::standin::Pin(origin.library);
  const char* refusal =
      zeb::standin::Defect(classMeta, interfaceMeta, factory, libraryToLoad, revision);
  if (!refusal && !pinned) refusal = "its library cannot be kept loaded";
  std::lock_guard guard(RuntimeLock());
  zeb::standin::Registry& registry = TheRegistry();
  if (!refusal) {
    try {
      zeb::standin::BindingKey key{classMeta->GetLateType(), *interfaceMeta->GetIID()};
      // The first binding for a late type and interface stays and a later one is refused, so an
      // entry once made is not replaced while adapters carry its record.
      if (registry.dictionary.count(key)) {
        refusal = "its late type has a binding for the interface already";
      } else {
        registry.bindings.emplace_back(classMeta, factory);
        registry.dictionary.emplace(std::move(key), &registry.bindings.back());
        entered_ = true;
        return;
      }
    } catch (const std::bad_alloc&) {
      refusal = "no memory";
    }
  }
  zeb::standin::RecordRefusal(origin, classMeta, interfaceMeta, refusal);
}

// ---- adapters ----

ZEBBaseUnknown* Tie_Link(ZEBBaseUnknown* object, ZEBBaseUnknown* second, const IID& iid) {
  std::lock_guard guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(object, second);
  return component ? ZEBRuntimeAccess::LinkedAdapter(*component, iid) : nullptr;
}

// Joins a new adapter to its component: finds or makes the extension for classId, links the
// adapter under its IID, and takes a reference to the component. Failure shows not in the return
// value but in the implementation field staying null, which Tie_Destruct reads as nothing to undo.
// The adapter is then unlinked, and QueryComponent deletes it.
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
  try {
    ZEBBaseUnknown* extension =
        ZEBRuntimeAccess::FindOrMakeExtension(*component, classId, objectFactory);
    if (!extension || !ZEBRuntimeAccess::Link(*component, iid, adapter, implementation)) {
      return bindingValue;
    }
    *implementation = extension;
  } catch (const std::bad_alloc&) {
    return bindingValue;
  }
  *runtimeLink = component;
  ZEBRuntimeAccess::AddRefCount(*component);  // the adapter's hold on its component
  LiveObjects::Count(LiveKind::Adapter, zeb::standin::AdapterName(adapterMeta).c_str(), +1);
  const zeb::standin::BindingRecord* record =
      ZEBRuntimeAccess::FindBinding(component->LateType(), iid);
  // Matched by class name, because the binding of this late type may belong to another class than
  // classId. Only on a match does the caller get the dictionary's own record; otherwise the value
  // it passed in comes back.
  if (record && std::strcmp(record->ClassMeta()->GetClassName(), classId) == 0) {
    return const_cast<zeb::standin::BindingRecord*>(record);
  }
  return bindingValue;
}

HRESULT Tie_Query(ZEBBaseUnknown* adapter, ZEBBaseUnknown* /*implementation*/,
                  ZEBBaseUnknown* runtimeLink, const ZEBMetaClass* adapterMeta, int /*revision*/,
                  const IID& iid, void** oPointer) {
  if (!oPointer) return E_POINTER;
  *oPointer = nullptr;
  // The adapter answers for its own interface without going to the component. Other ids, the base
  // ids among them, go to QueryComponent, so an adapter and its component give the same base
  // pointer.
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
  // The adapter's count is separate from its component's: however many references the adapter has,
  // it holds the component just once.
  std::lock_guard guard(RuntimeLock());
  return static_cast<std::uint32_t>(++*count);
}

std::uint32_t Tie_Release(int* deleteFlag, ZEBBaseUnknown** implementation,
                          ZEBBaseUnknown* runtimeLink, ENUMTypeOfClass /*kind*/,
                          std::int32_t* count) {
  std::lock_guard guard(RuntimeLock());
  if (*count <= 0) RuntimeFatal("Release of an adapter whose count is already zero");
  // From a count of 2, the first call returns 1 and leaves the delete flag alone; the second
  // returns 0 and sets it to 1, which tells the caller to delete the adapter. The caller must
  // therefore clear the flag beforehand.
  if (--*count == 0) {
    // Unlinked at once, so that no request finds an adapter on its way out.
    if (ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(runtimeLink)) {
      ZEBRuntimeAccess::Unlink(*component, implementation);
    }
    *deleteFlag = 1;
  }
  return static_cast<std::uint32_t>(*count);
}

void Tie_Destruct(ZEBBaseUnknown* adapter, ZEBBaseUnknown** implementation,
                  ENUMTypeOfClass /*kind*/, std::int32_t count) {
  if (count != 0) RuntimeFatal("an adapter destroyed while it is still referenced");
  std::unique_lock guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(adapter);
  if (!component || !*implementation) return;  // its construction failed: nothing to undo
  ZEBRuntimeAccess::Unlink(*component, implementation);
  LiveObjects::Count(LiveKind::Adapter, zeb::standin::AdapterName(adapter->GetMetaObject()).c_str(),
                     -1);
  *implementation = nullptr;
  // Cleared before the component is released, because that release may be the last and destroy the
  // component together with its extensions. Nothing after it may touch them.
  ZEBRuntimeAccess::ClearPrincipal(*adapter);
  ZEBRuntimeAccess::ReleaseCount(*component);
}

namespace {
thread_local const Tie_StackCtx* tCallChain = nullptr;
}

ZEBBaseUnknown* Tie_StackCtx::Run(ZEBBaseUnknown* bindingValue, ZEBBaseUnknown* implementation) {
  if (!implementation) RuntimeFatal("a forwarded call without an implementation");
  // One context may forward several calls, but it enters the thread's chain only on the first;
  // pushing it again could make previous_ point to the context itself. Later runs just replace the
  // binding and the implementation.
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
  // Contexts must go in the reverse order of their first Run, as nested locals do, since the head
  // of the chain is set back without a check.
  if (pushed_) tCallChain = previous_;
}

const Tie_StackCtx* Tie_StackCtx::Current() noexcept {
  return tCallChain;
}

// Hands out the same extension that Tie_Construct would use for this class name, creating it if
// need be, as a borrowed pointer with no reference added. Null covers missing arguments, an object
// outside any component and lack of memory alike.
IUnknown* ToCreateBOA(ZEBBaseUnknown* object, ZEBBaseUnknown* second, const ZEBMetaClass* classMeta,
                      const IID& /*iid*/, ZEBObjectFactory objectFactory) {
  if (!classMeta || !objectFactory) return nullptr;
  std::lock_guard guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(object, second);
  if (!component) return nullptr;
  try {
    return ZEBRuntimeAccess::FindOrMakeExtension(*component, classMeta->GetClassName(),
                                                 objectFactory);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- live objects and allocation faults ----

namespace zeb::standin {

// Rows are made on first use and stay in the table when they return to zero. The table has a lock
// of its own and takes no other while holding it, so this can be called with or without the
// runtime lock held.
void LiveObjects::Count(LiveKind kind, const char* className, int delta) noexcept {
  LiveTable& table = TheLiveTable();
  std::lock_guard guard(table.lock);
  try {
    auto& classes = table.counts[kind];
    const std::string_view name = className ? className : "";
    auto found = classes.find(name);
    if (found == classes.end()) found = classes.emplace(std::string(name), 0).first;
    found->second += delta;
  } catch (const std::bad_alloc&) {
    RuntimeFatal("no memory for the live-object table");
  }
}

std::vector<LiveRow> LiveObjects::Snapshot() {
  LiveTable& table = TheLiveTable();
  std::lock_guard guard(table.lock);
  std::vector<LiveRow> rows;
  for (const auto& [kind, classes] : table.counts) {
    for (const auto& [name, live] : classes) {
      // Negative rows are kept, so an object counted down more often than up still shows.
      if (live != 0) rows.push_back({kind, name, live});
    }
  }
  return rows;
}

std::string LiveObjects::Growth(const std::vector<LiveRow>& before,
                                const std::vector<LiveRow>& after) {
  // A row missing on one side counts as zero. Live 2 before and 5 after prints +3; a drop from 5
  // to 2 gives -3 and prints nothing.
  std::map<std::pair<LiveKind, std::string>, std::int64_t> delta;
  for (const LiveRow& row : after) delta[{row.kind, row.className}] += row.live;
  for (const LiveRow& row : before) delta[{row.kind, row.className}] -= row.live;
  std::ostringstream out;
  for (const auto& [key, grown] : delta) {
    if (grown > 0) out << KindName(key.first) << ' ' << key.second << " +" << grown << '\n';
  }
  return out.str();
}

std::string LiveObjects::Table(const std::vector<LiveRow>& rows) {
  std::ostringstream out;
  out << "live  kind                class\n";
  for (const LiveRow& row : rows) {
    // A 64-bit count needs at most 20 characters and the terminator, so 24 is enough. The resize
    // below pads the kind to 20 columns; the longest, client-core object, has 18 and is not cut.
    char count[24];
    std::snprintf(count, sizeof count, "%5lld", static_cast<long long>(row.live));
    std::string kind = KindName(row.kind);
    kind.resize(20, ' ');
    out << count << ' ' << kind << row.className << '\n';
  }
  return out.str();
}

void AllocationFaults::FailNth(int n, Mode mode, bool metaClassesToo) noexcept {
  FaultState& faults = Faults();
  faults.seen = 0;
  faults.injected = 0;
  faults.persistent = mode == Mode::FromThenOn;
  faults.metaClassesToo = metaClassesToo;
  // Set last, since a nonzero failAt is what arms InjectFault: starting from the disarmed state,
  // an allocation on another thread then sees the new counts and mode. Zero or a negative n leaves
  // faults disarmed.
  faults.failAt = n > 0 ? n : 0;
}

void AllocationFaults::Disarm() noexcept {
  // The counters keep their values, so they can be read after disarming; FailNth is what resets
  // them.
  Faults().failAt = 0;
}
int AllocationFaults::AllocationsSeen() noexcept {
  // Covers allocations since the last FailNth, and only while armed. An n larger than the run
  // reaches counts them without failing any.
  return Faults().seen;
}
int AllocationFaults::FailuresInjected() noexcept {
  return Faults().injected;
}

}  // namespace zeb::standin
