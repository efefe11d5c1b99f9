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
#include <deque>
#include <mutex>
#include <new>
#include <string>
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
  std::deque<BindingRecord> bindings;  // stable addresses, never freed
  // The dictionary: per late type, its (interface, binding) entries. Tables are never freed, so
  // that the metaclass of a late type keeps a pointer to its own; they are few entries each.
  std::unordered_map<std::string, LateTypeBindings, NameHash, std::equal_to<>> dictionary;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives to the end of the process
  return *registry;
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

LateTypeBindings& BindingsOfLateType(const char* lateType) {
  return TheRegistry().dictionary[lateType];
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

const ZEBMetaClass* ZEBBaseUnknown::MetaObject() noexcept {
  static const ZEBMetaClass* meta = [] {
    void* block = std::malloc(sizeof(ZEBMetaClass));  // never freed, never counted
    return block ? ::new (block) ZEBMetaClass("ZEBBaseUnknown", TypeOfClass_Interface, nullptr, "",
                                              "ZEBPlatform", &IID_ZEBBaseUnknown)
                 : nullptr;
  }();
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
