// What happens when the library is loaded, in this order (one translation unit, so the order of
// definition is the order of construction, and unload destroys in reverse):
//   1. the dictionary registrations of the bindings, in table order (the TIE bindings, then the
//      administration object's), each after its metaclasses;
//   2. the creation of Quorvane_Key by the client core;
//   3. the key registrations for the thirty-one packages.
// Unload destroys the key registrations, last first, then Quorvane_Key. The runtime keeps the
// library loaded once it has registered bindings, so unload comes at the end of the process.
#include "core/QuorvaneKey.h"
#include "platform/ZEBPLMClientCoreKeys.h"
#include "registration/QuorvaneClasses.h"

void QuorvaneFillAdapterMetaClasses() noexcept;

// Constructed (empty) before everything below, so destroyed after it.
__attribute__((visibility("default"))) ZEBUnicodeString Quorvane_Key;

namespace {

// A metaclass that a registration needs, asked for again when the first attempt finds no
// memory. When both fail the runtime refuses the registration, and the host's load reports it.
const ZEBMetaClass* MadeMetaClass(const ZEBMetaClass* (*lookUp)() noexcept) noexcept {
  const ZEBMetaClass* meta = lookUp();
  return meta ? meta : lookUp();
}

#define QUORVANE_REGISTER_BINDING(Class, Interface, factory)                              \
  const ZEBFillDictionary Interface##Class##Entry(MadeMetaClass(&Class::ClassMetaObject), \
                                                  MadeMetaClass(&Interface::MetaObject),  \
                                                  &(factory), nullptr, ZEB_DICTIONARY_REVISION);
#define QUORVANE_REGISTER_TIE_BINDING(Class, Interface) \
  QUORVANE_REGISTER_BINDING(Class, Interface, CreateTIE##Interface##Class)
#define QUORVANE_REGISTER_BOA_BINDING(Class, Interface, lateType) \
  QUORVANE_REGISTER_BINDING(Class, Interface, CreateBOA##Interface##Class)
QUORVANE_TIE_BINDINGS(QUORVANE_REGISTER_TIE_BINDING)
QUORVANE_CODE_EXTENSIONS(QUORVANE_REGISTER_BOA_BINDING)
#undef QUORVANE_REGISTER_BOA_BINDING
#undef QUORVANE_REGISTER_TIE_BINDING
#undef QUORVANE_REGISTER_BINDING

// The adapter metaclasses are filled here, once, so that no two first requests race to do it.
[[maybe_unused]] const bool adapterMetaClassesFilled = (QuorvaneFillAdapterMetaClasses(), true);

// The packages whose entities the library works on.
// clang-format off
#define QUORVANE_KEY_PACKAGES(X) \
  X(PLMPosResourceCore)          \
  X(PLMPosProxy)                 \
  X(PLMPosResource)              \
  X(PLMPosApplication)           \
  X(PLMPosService)               \
  X(PLMPosProjectResourceMngt)   \
  X(PLMPosSettings)              \
  X(PLMPosSettingsEnvironment)   \
  X(PLMPosAbstractTable)         \
  X(PLMPosPerson)                \
  X(PLMPosProject)               \
  X(PLMPosOrganization)          \
  X(PLMPosRole)                  \
  X(PLMPosContext)               \
  X(PLMPosBuddyList)             \
  X(PLMPosSecurityLevel)         \
  X(PLMPosAgreement)             \
  X(PLMPosACI)                   \
  X(PLMPosACIGroup)              \
  X(PLMPosAuthACI)               \
  X(PLMPosBase)                  \
  X(PLMPosCondition)             \
  X(PLMPosFunctionACI)           \
  X(PLMPosFunctionACIGroup)      \
  X(PLMPosObject)                \
  X(PLMPosContextRole)           \
  X(PLMPosContextOrg)            \
  X(PLMPosContextProject)        \
  X(PLMPosBusinessUnitEmployee)  \
  X(PLMPosDepartmentEmployee)    \
  X(PLMPosEmployee)
// clang-format on

[[maybe_unused]] const bool keyCreated = (Quorvane_Key = ZEBPLMClientCoreKeyCreation(), true);

#define QUORVANE_REGISTER_KEY(package) \
  const ZEBPLMClientCoreKeyRegistration package##Registration(#package, Quorvane_Key);
QUORVANE_KEY_PACKAGES(QUORVANE_REGISTER_KEY)
#undef QUORVANE_REGISTER_KEY

}  // namespace
