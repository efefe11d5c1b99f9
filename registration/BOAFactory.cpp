// The factories of the object-adapter bindings: the runtime finds or makes the code extension
// of the component and hands it out as the interface it answers itself.
#include "core/Boundary.h"
#include "registration/QuorvaneClasses.h"

// The arguments are names, and the expansion a definition: neither takes parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QUORVANE_DEFINE_BOA_FACTORY(Class, Interface, lateType)                             \
  ZEBBaseUnknown* CreateBOA##Interface##Class(ZEBBaseUnknown* object,                       \
                                              ZEBBaseUnknown* second) noexcept {            \
    return ::quorvane::OrNull([&] {                                                         \
      const ZEBMetaClass* classMeta = Class::ClassMetaObject();                             \
      return ToCreateBOA(object, second, classMeta, IID_##Interface, &Class::CreateObject); \
    });                                                                                     \
  }
// NOLINTEND(bugprone-macro-parentheses)
QUORVANE_CODE_EXTENSIONS(QUORVANE_DEFINE_BOA_FACTORY)
