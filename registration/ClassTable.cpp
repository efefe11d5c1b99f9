// The metaclasses and object factories of the library's classes, and the runtime's view of each
// extension object (GetMetaObject, IsA, IsAKindOf).
#include <atomic>

#include "registration/QuorvaneClasses.h"

namespace {

// The class's metaclass, kept in a static that starts empty and is filled on first use (the
// load-time registrations make that first use before any caller can reach an object). A class
// with a base is not made without it: the runtime keeps the first metaclass of a name.
const ZEBMetaClass* LookUp(std::atomic<const ZEBMetaClass*>& cache, const char* className,
                           ENUMTypeOfClass kind, const ZEBMetaClass* (*baseMetaOf)() noexcept,
                           const char* lateType) noexcept {
  if (const ZEBMetaClass* meta = cache.load(std::memory_order_acquire)) return meta;
  const ZEBMetaClass* baseMeta = baseMetaOf ? baseMetaOf() : nullptr;
  if (baseMetaOf && !baseMeta) return nullptr;
  const ZEBMetaClass* meta = fct_RetrieveMetaObject(className, kind, baseMeta, lateType, "Quorvane",
                                                    ZEB_METACLASS_REVISION);
  cache.store(meta, std::memory_order_release);
  return meta;
}

}  // namespace

// Class is a class name: parentheses would make no name of it.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QUORVANE_DEFINE_CLASS(Class, kind, baseMeta, lateType) \
  Class::~Class() = default;                                   \
  const ZEBMetaClass* Class::ClassMetaObject() noexcept {      \
    static std::atomic<const ZEBMetaClass*> cache{nullptr};    \
    return LookUp(cache, #Class, kind, baseMeta, lateType);    \
  }                                                            \
  ZEBBaseUnknown* Class::CreateObject() noexcept {             \
    return new Class;                                          \
  }                                                            \
  const ZEBMetaClass* Class::GetMetaObject() const {           \
    return ClassMetaObject();                                  \
  }                                                            \
  const char* Class::IsA() const {                             \
    const ZEBMetaClass* meta = ClassMetaObject();              \
    return meta ? meta->GetClassName() : "";                   \
  }                                                            \
  int Class::IsAKindOf(const char* className) const {          \
    const ZEBMetaClass* meta = ClassMetaObject();              \
    return meta ? meta->IsAKindOf(className) : 0;              \
  }
// NOLINTEND(bugprone-macro-parentheses)

#define QUORVANE_DEFINE_DATA_EXTENSION(Class, lateType) \
  QUORVANE_DEFINE_CLASS(Class, TypeOfClass_DataExtension, nullptr, lateType)
QUORVANE_DATA_EXTENSIONS(QUORVANE_DEFINE_DATA_EXTENSION)

// A code extension: its metaclass's base is the interface it answers itself.
#define QUORVANE_DEFINE_CODE_EXTENSION(Class, Interface, lateType) \
  QUORVANE_DEFINE_CLASS(Class, TypeOfClass_CodeExtension, &Interface::MetaObject, lateType)
QUORVANE_CODE_EXTENSIONS(QUORVANE_DEFINE_CODE_EXTENSION)
