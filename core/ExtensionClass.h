// What every class of the library declares to the component runtime: its metaclass (looked up
// once, lazily), its object factory, and the runtime's GetMetaObject, IsA and IsAKindOf. The
// definitions are made from the class table in registration/.
#pragma once

#include "platform/ZEBComponentRuntime.h"

#define QUORVANE_EXTENSION_CLASS(Class)                    \
 public:                                                   \
  Class() = default;                                       \
  ~Class() override;                                       \
  static const ZEBMetaClass* ClassMetaObject() noexcept;   \
  /* A new object, or null when it cannot be allocated. */ \
  static ZEBBaseUnknown* CreateObject() noexcept;          \
  const ZEBMetaClass* GetMetaObject() const override;      \
  const char* IsA() const override;                        \
  int IsAKindOf(const char* className) const override;
