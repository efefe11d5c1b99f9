#include "aci/PLMPosCoreACIGroup.h"

HRESULT PLMPosCoreACIGroup::GetGroup(PLMIPosCoreGroup_var& oGroup) {
  ZEBListValZEBBaseUnknown_var groups;
  ListAggregatedReferencesAs(IID_PLMIPosCoreGroup, groups);
  if (groups.Size() > 0) oGroup.CastTo(groups[1]);
  return S_OK;
}
