// The interface dictionary and the metaclasses of the stand-in's runtime: the registry of class
// and interface metaclasses, the metaclass allocator, the dictionary's entries by late type and
// their registration (ZEBFillDictionary).
//
// Rules:
// * The registry and the dictionary are under the runtime lock (RuntimeLock), which the
//   components' queries hold while they read the dictionary.
// * Registrations, metaclasses and binding records live to the end of the process, and a late
//   type's table of entries keeps its address, so that its metaclass may keep a pointer to it.
// * A registration finds and pins the library of its factory (ComponentLibraries.cpp) before it
//   takes the lock, and records there what it refuses.
#include <algorithm>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "standin/RuntimeAccess.h"

namespace zeb::standin {
namespace {

struct Registry {
  std::unordered_map<std::string, const ZEBMetaClass*> classMetas;
  std::unordered_map<std::string, const ZEBMetaClass*> interfaceMetas;
  // Every block of the metaclass allocator, so that metaclasses stay reachable to the end.
  std::vector<void*> metaBlocks;
  std::list<BindingRecord> bindings;  // stable addresses, never freed
  // The dictionary: per late type, its (interface, binding) entries. Tables are never freed, so
  // that the metaclass of a late type keeps a pointer to its own; they are few entries each.
  std::unordered_map<std::string, LateTypeBindings, NameHash, std::equal_to<>> dictionary;
};

Registry& TheRegistry() noexcept {
  return Immortal<Registry>();
}

// Why an entry cannot be entered, or null when it can.
const char* Defect(const ZEBMetaClass* classMeta, const ZEBMetaClass* interfaceMeta,
                   ZEBInterfaceFactory factory, const char* libraryToLoad, int revision) noexcept {
  if (!classMeta) return "no class metaclass";
  if (!interfaceMeta || !interfaceMeta->GetIID()) return "no interface metaclass";
  if (!factory) return "no factory";
  if (libraryToLoad) return "names a library to load";
  if (revision != ZEB_DICTIONARY_REVISION) return "another revision";
  return nullptr;
}

}  // namespace

namespace {

// The metaclass of the name in the registry, made when it has none; null when memory cannot be
// had for the metaclass or its entry, and then nothing is kept. Under the runtime lock.
template <class Make>
const ZEBMetaClass* Registered(std::unordered_map<std::string, const ZEBMetaClass*>& metas,
                               const char* name, Make&& make) noexcept {
  try {
    auto [entry, made] = metas.try_emplace(name, nullptr);
    if (!made) return entry->second;
    ZEBMetaClass* meta = nullptr;
    try {
      meta = make();
    } catch (const std::bad_alloc&) {
    }
    if (!meta) {
      metas.erase(entry);
      return nullptr;
    }
    entry->second = meta;
    return meta;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

const ZEBMetaClass* InterfaceMetaClass(const char* name, const IID& iid) noexcept {
  std::lock_guard guard(RuntimeLock());
  return Registered(TheRegistry().interfaceMetas, name, [&] {
    return new ZEBMetaClass(name, TypeOfClass_Interface, ZEBBaseUnknown::MetaObject(), "",
                            "ZEBPlatform", &iid);
  });
}

LateTypeBindings& BindingsOfLateType(const char* lateType) {
  return TheRegistry().dictionary[lateType];
}

const LateTypeBindings* FindBindingsOfLateType(const char* lateType) noexcept {
  const auto& dictionary = TheRegistry().dictionary;
  auto found = dictionary.find(std::string_view(lateType));
  return found == dictionary.end() ? nullptr : &found->second;
}

}  // namespace zeb::standin

using zeb::standin::RuntimeLock;
using zeb::standin::TheRegistry;

// ---- the metaclasses of ZEBBaseUnknown ----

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

// Made in place (never freed, never counted) of texts that need no block: nothing to fail.
const ZEBMetaClass* ZEBBaseUnknown::MetaObject() noexcept {
  alignas(ZEBMetaClass) static unsigned char storage[sizeof(ZEBMetaClass)];
  static const ZEBMetaClass* const meta = ::new (static_cast<void*>(storage)) ZEBMetaClass(
      "ZEBBaseUnknown", TypeOfClass_Interface, nullptr, "", "ZEBPlatform", &IID_ZEBBaseUnknown);
  return meta;
}

// ---- ZEBMetaClass ----

void* ZEBMetaClass::operator new(std::size_t size) noexcept {
  if (zeb::standin::InjectFault(true)) return nullptr;
  std::lock_guard guard(RuntimeLock());
  try {
    auto& blocks = TheRegistry().metaBlocks;
    blocks.reserve(blocks.size() + 1);
    void* block = std::malloc(size);
    if (block) blocks.push_back(block);
    return block;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ZEBMetaClass::operator delete(void* block) noexcept {
  if (!block) return;
  std::lock_guard guard(RuntimeLock());
  auto& blocks = TheRegistry().metaBlocks;
  blocks.erase(std::remove(blocks.begin(), blocks.end(), block), blocks.end());
  std::free(block);
}

// Each constructor makes the row of its class's objects in the live-object table, or throws
// std::bad_alloc, as it does for its names: counting an object of the class then never allocates.
ZEBMetaClass::ZEBMetaClass(const IID* iid, const char* interfaceName,
                           const ZEBMetaClass* interfaceMeta, const ZEBMetaClass* classMeta,
                           ENUMTypeOfClass kind)
    : ZEBMetaClass(interfaceName, TypeOfClass_Unknown, interfaceMeta,
                   classMeta ? classMeta->GetLateType() : "",
                   classMeta ? classMeta->GetFramework() : "", iid) {
  kind_ = kind;
  implementation_ = classMeta;  // part of an adapter's row's name
  if (!ZEBRuntimeAccess::MakeCounter(*this)) throw std::bad_alloc();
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
  if (!ZEBRuntimeAccess::MakeCounter(*this)) throw std::bad_alloc();
}

ZEBMetaClass::~ZEBMetaClass() = default;

int ZEBMetaClass::IsAKindOf(const char* className) const noexcept {
  if (!className) return 0;
  for (const ZEBMetaClass* meta = this; meta; meta = meta->base_) {
    if (meta->name_ == className) return 1;
  }
  return 0;
}

const ZEBMetaClass* fct_RetrieveMetaObject(const char* className, ENUMTypeOfClass kind,
                                           const ZEBMetaClass* baseMeta, const char* lateType,
                                           const char* framework, int revision) {
  if (!className || revision != ZEB_METACLASS_REVISION) return nullptr;
  std::lock_guard guard(RuntimeLock());
  return zeb::standin::Registered(TheRegistry().classMetas, className, [&] {
    return new ZEBMetaClass(className, kind, baseMeta, lateType, framework, nullptr);
  });
}

// ---- the interface dictionary ----

ZEBFillDictionary::ZEBFillDictionary(const ZEBMetaClass* classMeta,
                                     const ZEBMetaClass* interfaceMeta, ZEBInterfaceFactory factory,
                                     const char* libraryToLoad, int revision) noexcept {
  const zeb::standin::FactoryOrigin origin = zeb::standin::OriginOf(factory);
  const bool pinned = origin.library && zeb::standin::Pin(origin.library);
  const char* refusal =
      zeb::standin::Defect(classMeta, interfaceMeta, factory, libraryToLoad, revision);
  if (!refusal && !pinned) refusal = "its library cannot be kept loaded";
  std::lock_guard guard(RuntimeLock());
  zeb::standin::Registry& registry = TheRegistry();
  if (!refusal) {
    try {
      zeb::standin::LateTypeBindings& table =
          zeb::standin::BindingsOfLateType(classMeta->GetLateType());
      const IID& iid = *interfaceMeta->GetIID();
      if (table.Find(iid)) {
        refusal = "its late type has a binding for the interface already";
      } else {
        table.entries.reserve(table.entries.size() + 1);
        registry.bindings.emplace_back(classMeta, factory);
        table.entries.emplace_back(iid, &registry.bindings.back());
        entered_ = true;
        return;
      }
    } catch (const std::bad_alloc&) {
      refusal = "no memory";
    }
  }
  zeb::standin::RecordRefusal(origin, classMeta, interfaceMeta, refusal);
}
