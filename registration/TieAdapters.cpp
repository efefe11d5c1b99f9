// The TIE adapters of the library's bindings and their exported factories.
#include "registration/QuorvaneClasses.h"
#include "registration/TieAdapter.h"

QUORVANE_DEFINE_TIE(PLMIPosCoreObject)
QUORVANE_DEFINE_TIE(PLMIPosCoreACI)
QUORVANE_DEFINE_TIE(PLMIPosCoreACL)
QUORVANE_DEFINE_TIE(PLMIPosCoreACIGroup)
QUORVANE_DEFINE_TIE(PLMIPosCoreAuthACI)
QUORVANE_DEFINE_TIE(PLMIPosCoreAuthorization)
QUORVANE_DEFINE_TIE(PLMIPosCoreCondition)
QUORVANE_DEFINE_TIE(PLMIPosCoreConditionInstance)
QUORVANE_DEFINE_TIE(PLMIPosCoreFunctionACI)
QUORVANE_DEFINE_TIE(PLMIPosCoreGroupItem)
QUORVANE_DEFINE_TIE(PLMIPosCoreFunctionACIGroup)
QUORVANE_DEFINE_TIE(PLMIPosCoreGroup)
QUORVANE_DEFINE_TIE(PLMIPosCoreGroupItemInstance)

// The arguments are names, and the expansion a definition: neither takes parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QUORVANE_DEFINE_TIE_FACTORY(Class, Interface)                            \
  ZEBBaseUnknown* CreateTIE##Interface##Class(ZEBBaseUnknown* object,            \
                                              ZEBBaseUnknown* second) noexcept { \
    return ::quorvane::TieFactory<TIE_##Interface<Class>>(object, second);       \
  }
// NOLINTEND(bugprone-macro-parentheses)
QUORVANE_TIE_BINDINGS(QUORVANE_DEFINE_TIE_FACTORY)

// Fills the adapter metaclass of every binding; called once at load.
void QuorvaneFillAdapterMetaClasses() noexcept {
#define QUORVANE_FILL_ADAPTER_METACLASS(Class, Interface) \
  ::quorvane::TieBinding<Interface, Class>::AdapterMetaClass();
  QUORVANE_TIE_BINDINGS(QUORVANE_FILL_ADAPTER_METACLASS)
}
