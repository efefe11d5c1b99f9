// The library's eight late types, with an entity of each to ask for the library's interfaces,
// for the tests that load the library.
#pragma once

#include <string>

#include "standin/ClientCoreHost.h"

namespace quorvane::testing {

// A table of cases that parameterised tests and plain loops share. A row ties a late type to the
// class that implements the library's interfaces for it, and to a function that makes one such
// entity in a session the caller owns. The functions capture nothing, so they convert to plain
// function pointers and rows can be copied freely. Nothing here needs the library to be open, so
// entities can be made before or after it is loaded.
struct LateTypeCase {
  const char* label;
  const char* lateType;
  const char* className;
  // Makes the entity under test, with whatever it must be made under.
  ZEBBaseUnknown_var (*make)(zeb::standin::ClientCoreSession& session);

  // The exported factory of its PLMIPosCoreObject binding.
  std::string ObjectFactory() const {
    return std::string("CreateTIEPLMIPosCoreObject") + className;
  }
};

using zeb::standin::ClientCoreSession;

// The load tests turn labels into test names, so labels must stay distinct once spaces become
// underscores.
inline const LateTypeCase kLateTypes[] = {
    {"ACI group", "PCCMemPLMPosACIGroupRef", "PLMPosCoreACIGroup",
     [](ClientCoreSession& session) { return session.CreateReference("PLMPosACIGroupRef"); }},
    {"authorization ACI", "PCCMemPLMPosAuthACIRef", "PLMPosCoreAuthACI",
     [](ClientCoreSession& session) { return session.CreateReference("PLMPosAuthACIRef"); }},
    {"authorization", "PCCMemPLMPosAuthorizationCnx", "PLMPosCoreAuthorization",
     [](ClientCoreSession& session) {
       // The connection is made from an owner, so an authorization ACI comes first, in the same
       // session.
       return session.CreateConnection(session.CreateReference("PLMPosAuthACIRef"),
                                       "PLMPosAuthorizationCnx");
     }},
    {"condition", "PCCMemPLMPosConditionRef", "PLMPosCoreCondition",
     [](ClientCoreSession& session) { return session.CreateReference("PLMPosConditionRef"); }},
    {"condition instance", "PCCMemPLMPosConditionInst", "PLMPosCoreConditionInstance",
     [](ClientCoreSession& session) {
       // The ACI is the first argument and the condition the second. C++ leaves the order in which
       // the two references are created open, so nothing may depend on it.
       return session.CreateInstance(session.CreateReference("PLMPosAuthACIRef"),
                                     session.CreateReference("PLMPosConditionRef"));
     }},
    {"function ACI", "PCCMemPLMPosFunctionACIRef", "PLMPosCoreFunctionACI",
     [](ClientCoreSession& session) { return session.CreateReference("PLMPosFunctionACIRef"); }},
    {"function ACI group", "PCCMemPLMPosFunctionACIGroupRef", "PLMPosCoreFunctionACIGroup",
     [](ClientCoreSession& session) {
       return session.CreateReference("PLMPosFunctionACIGroupRef");
     }},
    {"function ACI instance", "PCCMemPLMPosFunctionACIInst", "PLMPosCoreFunctionACIInstance",
     [](ClientCoreSession& session) {
       return session.CreateInstance(session.CreateReference("PLMPosFunctionACIGroupRef"),
                                     session.CreateReference("PLMPosFunctionACIRef"));
     }},
};

}  // namespace quorvane::testing
