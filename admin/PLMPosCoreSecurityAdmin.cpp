// The creations of the administration object. Each makes one reference of a fixed PLM type with
// a fixed list of attributes from the caller's arguments (an empty value leaves its attribute
// unset) and hands it back through the interface the rest of the library implements for it. A
// creation that fails after the client core made the entity leaves the entity there.
#include "admin/PLMPosCoreSecurityAdmin.h"

#include "condition/PLMPosCoreCondition.h"
#include "core/CreationAttributes.h"
#include "core/EntityAttributes.h"
#include "core/OutOfMemory.h"
#include "core/PLMPosCoreObject.h"
#include "function/FunctionIdentifiers.h"
#include "function/PLMPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"

using quorvane::kConditionRequiredAttribute;
using quorvane::kDescriptionAttribute;
using quorvane::kEntityIdentifierAttribute;
using quorvane::kEntityNameAttribute;
using quorvane::kExternalIdAttribute;
using quorvane::kFunctionACIType;
using quorvane::kFunctionIdentifierAttribute;
using quorvane::kFunctionNameAttribute;
using quorvane::kIdAttribute;
using quorvane::kPreDefinedAttribute;
using quorvane::kPredicateAttribute;
using quorvane::kUserFunctionAttribute;

namespace {

// A new reference of the type with the attributes, as I in the out handle. E_FAIL, the handle
// left as passed, when none was made or it does not answer I; E_OUTOFMEMORY when memory ran short
// for making it (nothing made) or for writing its attributes; S_OK otherwise.
template <class I>
HRESULT CreateAs(const char* iType, quorvane::CreationAttributeList iAttributes,
                 ZEBVar<I>& oHandle) {
  ZEBBaseUnknown_var made;
  const HRESULT created =
      PLMPosCoreObject::CreateReferenceOfType(iType, iAttributes, I::ClassId(), made);
  if (!made) return quorvane::OutOfMemoryOr(created, E_FAIL);
  // Made is the view under I already: asking it for I again would hand back the same pointer.
  oHandle = ZEBVar<I>::Attach(static_cast<I*>(made.Detach()));
  return created;
}

// The access written on a new entity; a creation that memory left half-made stays no success.
template <class I>
HRESULT WithAccess(HRESULT iCreated, const ZEBVar<I>& iHandle, const int& iAccess) {
  if (iCreated == E_FAIL || !iHandle) return E_FAIL;
  const HRESULT written = iHandle->SetAccess(iAccess);
  return quorvane::OutOfMemoryOr(iCreated, written);
}

}  // namespace

namespace quorvane {

HRESULT SecurityAdminOperations::CreateAuthACI(PLMPosCoreSecurityAdmin& /*self*/,
                                               const ZEBUnicodeString& iName, const int& iAccess,
                                               PLMIPosCoreAuthACI_var& oAuthACI,
                                               const ZEBUnicodeString& iDescription) {
  const HRESULT created = CreateAs(
      "PLMPosAuthACIRef",
      {{kExternalIdAttribute, iName}, {kIdAttribute, iName}, {kDescriptionAttribute, iDescription}},
      oAuthACI);
  return WithAccess(created, oAuthACI, iAccess);
}

HRESULT SecurityAdminOperations::CreateFunctionACI(PLMPosCoreSecurityAdmin& /*self*/,
                                                   const ZEBUnicodeString& iEntityName,
                                                   const ZEBUnicodeString& iFunctionName,
                                                   const int& iAccess, int iConditionRequired,
                                                   int iUserFunction,
                                                   PLMIPosCoreFunctionACI_var& oFunctionACI) {
  // First, before anything is made: without both identifiers there is nothing to grant on.
  const quorvane::FunctionIdentifiers identifiers =
      quorvane::ResolveFunctionIdentifiers(iEntityName, iFunctionName);
  if (identifiers.resolved == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (identifiers.entity.GetLengthInChar() < 1 || identifiers.function.GetLengthInChar() < 1) {
    return E_FAIL;
  }
  ZEBUnicodeString id = iEntityName;
  id.Append("::").Append(iFunctionName);
  const HRESULT created =
      CreateAs(kFunctionACIType,
               {{kExternalIdAttribute, id},
                {kIdAttribute, id},
                {kEntityIdentifierAttribute, identifiers.entity},
                {kFunctionIdentifierAttribute, identifiers.function},
                {kEntityNameAttribute, iEntityName},
                {kFunctionNameAttribute, iFunctionName},
                {kConditionRequiredAttribute, PLMPosCoreObject::FlagToYN(iConditionRequired)},
                {kUserFunctionAttribute, PLMPosCoreObject::FlagToYN(iUserFunction)}},
               oFunctionACI);
  return WithAccess(created, oFunctionACI, iAccess);
}

HRESULT SecurityAdminOperations::CreateFunctionACIGroup(PLMPosCoreSecurityAdmin& /*self*/,
                                                        const ZEBUnicodeString& iName,
                                                        PLMIPosCoreFunctionACIGroup_var& oGroup,
                                                        const ZEBUnicodeString& iDescription) {
  return CreateAs(
      "PLMPosFunctionACIGroupRef",
      {{kExternalIdAttribute, iName}, {kIdAttribute, iName}, {kDescriptionAttribute, iDescription}},
      oGroup);
}

HRESULT SecurityAdminOperations::CreateCondition(PLMPosCoreSecurityAdmin& /*self*/,
                                                 const ZEBUnicodeString& iName,
                                                 const ZEBUnicodeString& iPredicate,
                                                 int iPreDefined,
                                                 PLMIPosCoreCondition_var& oCondition) {
  return CreateAs("PLMPosConditionRef",
                  {{kExternalIdAttribute, iName},
                   {kIdAttribute, iName},
                   {kPreDefinedAttribute, PLMPosCoreObject::FlagToYN(iPreDefined)},
                   {kPredicateAttribute, iPredicate}},
                  oCondition);
}

// The reserved operations touch nothing and succeed.
HRESULT SecurityAdminOperations::ReservedSecurityAdminOperation1(PLMPosCoreSecurityAdmin&,
                                                                 ZEBBaseUnknown_var&) {
  return S_OK;
}
HRESULT SecurityAdminOperations::ReservedSecurityAdminOperation2(PLMPosCoreSecurityAdmin&,
                                                                 ZEBBaseUnknown_var&) {
  return S_OK;
}
HRESULT SecurityAdminOperations::ReservedSecurityAdminOperation3(PLMPosCoreSecurityAdmin&,
                                                                 ZEBBaseUnknown_var&) {
  return S_OK;
}
HRESULT SecurityAdminOperations::ReservedSecurityAdminOperation4(PLMPosCoreSecurityAdmin&,
                                                                 ZEBBaseUnknown_var&) {
  return S_OK;
}

}  // namespace quorvane
