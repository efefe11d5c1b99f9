// The factory of the object-adapter binding: the runtime finds or makes the administration
// object of the component and hands it out as PLMIPosCoreSecurityAdmin.
#include "registration/QuorvaneClasses.h"

ZEBBaseUnknown* CreateBOAPLMIPosCoreSecurityAdminPLMPosCoreSecurityAdmin(ZEBBaseUnknown* object,
                                                                         ZEBBaseUnknown* second) {
  const ZEBMetaClass* classMeta = PLMPosCoreSecurityAdmin::ClassMetaObject();
  return ToCreateBOA(object, second, classMeta, IID_PLMIPosCoreSecurityAdmin,
                     &PLMPosCoreSecurityAdmin::CreateObject);
}
