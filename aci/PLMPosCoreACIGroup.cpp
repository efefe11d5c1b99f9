/*
 * Answers the group under an ACI group: position 1 of the listed references, positions counting
 * from 1.
 */
#include "aci/PLMPosCoreACIGroup.h"

HRESULT PLMPosCoreACIGroup::GetGroup(PLMIPosCoreGroup_var& oGroup) {
  ZEBListValZEBBaseUnknown_var groups;
  if (ListAggregatedReferencesAs(IID_PLMIPosCoreGroup, groups) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  if (groups.Size() > 0) oGroup.CastTo(groups[1]);
  return S_OK;
}
