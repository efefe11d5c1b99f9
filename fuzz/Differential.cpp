// The differential fuzz target: an input is decoded into a sequence of steps on a small security
// model, each step is run on the library (loaded as the platform loads it, reached through the
// published interfaces only) and on the executable model (fuzz/Model.h), and any difference in a
// result code, an out value, an out handle or a listing stops the process with a description of
// the difference and of the steps that led to it. At the end of an input the client core's state
// is compared with the model's; the library's whole model, as the inspector writes it, must load
// into a fresh session and give the same bytes again (only a model that no load can make, one
// the host made past the interfaces or that a deletion left, may be refused, by check); and every
// object the run made must be gone.
//
// The same function serves libFuzzer and the replay of the kept inputs (fuzz/Replay.cpp).
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz/Harness.h"
#include "fuzz/Model.h"
#include "inspect/QuorvaneInspect.h"
#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItem.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "platform/PLMIPosPeopleOrganization.h"
#include "platform/ZEBPLMClientCore.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"

namespace quorvane::fuzz {
namespace {

using zeb::standin::ClientCoreSession;

// ---- the vocabulary of the inputs ----

// Texts: identifiers repeat on purpose, so that matching by identifier is exercised, and names
// come in other letter cases, so that only exact names are read back.
const char* const kTexts[] = {"",     "A",         "B",         "C",    "A_Instance", "Y",
                              "N",    "Read",      "Grant",     "Mask", "Ent",        "fn",
                              "x",    "Ent::fn",   "\xC3\xA9",  "\x80", " 12",        "-5",
                              "TRUE", "Undefined", "Privilege", "a\0b", "PostFilter", "Public",
                              "y",    "mask",      "Delete",    "GRANT"};
// The count follows the table, but a text added there changes what kept inputs decode to, because
// Reader::Text takes a byte modulo this count. The table holds 28 texts, so byte 0x31 (49) picks
// index 21. Text names that index by number, so the entry with the zero byte has to keep its
// place.
constexpr int kTextCount = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);

// Reader::Int picks from here with the low four bits of a byte when they are below 12, so the
// table must hold twelve values; a shorter one would be read past its end, and a longer one would
// have entries that no input reaches.
const int kInts[] = {0, 1, 2, 3, -1, 4, 5, 7, -2, INT_MIN, INT_MAX, 100};
// Reader::Time indexes this with values below 8, so eight entries are needed. 2147483648 and
// -2147483649 lie one past each end of a 32-bit signed integer, so a date cut to 32 bits on the
// way comes back as another number.
const std::int64_t kTimes[] = {0,         1,         -1,        2147483648LL, -2147483649LL,
                               INT64_MAX, INT64_MIN, 1700000000};

// What ListItems is asked for.
const Iface kAskable[] = {Iface::Base,
                          Iface::CoreObject,
                          Iface::Condition,
                          Iface::Organization,
                          Iface::Project,
                          Iface::FunctionACI,
                          Iface::GroupItem,
                          Iface::PosObject,
                          Iface::Grantee,
                          Iface::ConditionInstance,
                          Iface::ACI,
                          Iface::AuthACI,
                          Iface::SpecializedEntity,
                          Iface::ACL,
                          Iface::Group,
                          Iface::FunctionACIGroup,
                          Iface::ACIGroup,
                          Iface::Authorization,
                          Iface::GroupItemInstance};

// The types the fuzzer takes out of the knowledge-type lookup and puts back.
const char* const kWithdrawable[] = {"PLMPosAuthACIRef",     "PLMPosAuthorizationCnx",
                                     "PLMPosFunctionACIRef", "PLMPosFunctionACIGroupRef",
                                     "PLMPosConditionRef",   "PLMPosACIGroupRef"};

// Dictionaries: entity "Ent" and "A" known, a function whose identifier is the entity's own, a
// function with an empty identifier, an empty entity name known; each way of missing.
Dictionary DictionaryVariant(int variant) {
  // The caller deals with variant 0, which stands for no dictionary at all, and passes 1 to 5
  // here. Variants 3 and 4 match neither branch and stay without entries, so a lookup has nothing
  // to find.
  Dictionary dictionary;
  if (variant == 1 || variant == 2) {
    dictionary.entities = {{"Ent", {0x0E, 0x01}}, {"A", {0xAB}}};
    dictionary.functions = {{{"Ent", "fn"}, {0xF1}}, {{"A", "fn"}, {0xAB}}, {{"Ent", "x"}, {}}};
  } else if (variant == 5) {
    dictionary.entities = {{"", {0x00}}};
    dictionary.functions = {{{"", ""}, {0x00, 0x01}}, {{"", "fn"}, {0x00}}};
  }
  // Tells what a lookup that finds nothing does to the out value: with 2, 4 and 5 it stays as it
  // was, with 1 and 3 it is emptied. Variants 1 and 2 differ in this alone, and so do 3 and 4.
  dictionary.missLeavesValue = variant == 2 || variant == 4 || variant == 5;
  return dictionary;
}

zeb::standin::DictionarySpec SpecOf(const Dictionary& dictionary) {
  zeb::standin::DictionarySpec spec;
  spec.entities = dictionary.entities;
  spec.functions = dictionary.functions;
  spec.miss = dictionary.missLeavesValue ? zeb::standin::LookupMiss::LeavesValue
                                         : zeb::standin::LookupMiss::EmptiesValue;
  return spec;
}

const IID& IidOf(Iface iface) {
  switch (iface) {
    case Iface::Base:
      return IID_ZEBBaseUnknown;
    case Iface::CoreObject:
      return IID_PLMIPosCoreObject;
    case Iface::ACI:
      return IID_PLMIPosCoreACI;
    case Iface::ACL:
      return IID_PLMIPosCoreACL;
    case Iface::ACIGroup:
      return IID_PLMIPosCoreACIGroup;
    case Iface::AuthACI:
      return IID_PLMIPosCoreAuthACI;
    case Iface::Authorization:
      return IID_PLMIPosCoreAuthorization;
    case Iface::Condition:
      return IID_PLMIPosCoreCondition;
    case Iface::ConditionInstance:
      return IID_PLMIPosCoreConditionInstance;
    case Iface::FunctionACI:
      return IID_PLMIPosCoreFunctionACI;
    case Iface::GroupItem:
      return IID_PLMIPosCoreGroupItem;
    case Iface::FunctionACIGroup:
      return IID_PLMIPosCoreFunctionACIGroup;
    case Iface::Group:
      return IID_PLMIPosCoreGroup;
    case Iface::GroupItemInstance:
      return IID_PLMIPosCoreGroupItemInstance;
    case Iface::PosObject:
      return IID_PLMIPosObject;
    case Iface::Grantee:
      return IID_PLMIPosGrantee;
    case Iface::Organization:
      return IID_PLMIPosOrganization;
    case Iface::Project:
      return IID_PLMIPosProject;
    case Iface::SpecializedEntity:
      return IID_ZEBIPLMClientCoreSpecializedEntity;
  }
  return IID_ZEBBaseUnknown;
}

const char* NameOf(Iface iface) {
  // Indexed by the enumerator's value, so the names must stand in the order in which Iface
  // declares its members, without a gap. A name out of place would mislabel failure reports, and a
  // missing last one would be read past the end of the array.
  static const char* const kNames[] = {"Base",
                                       "CoreObject",
                                       "ACI",
                                       "ACL",
                                       "ACIGroup",
                                       "AuthACI",
                                       "Authorization",
                                       "Condition",
                                       "ConditionInstance",
                                       "FunctionACI",
                                       "GroupItem",
                                       "FunctionACIGroup",
                                       "Group",
                                       "GroupItemInstance",
                                       "PosObject",
                                       "Grantee",
                                       "Organization",
                                       "Project",
                                       "SpecializedEntity"};
  return kNames[static_cast<int>(iface)];
}

const char* NameOf(Kind kind) {
  static const char* const kNames[] = {"AuthACI",
                                       "Authorization",
                                       "FunctionACI",
                                       "FunctionACIGroup",
                                       "ACIGroup",
                                       "Condition",
                                       "Person",
                                       "Organization",
                                       "Project",
                                       "ConditionInstance",
                                       "FunctionACIInstance",
                                       "OtherInstance"};
  return kNames[static_cast<int>(kind)];
}

const char* NameOf(Op op) {
  // The preprocessor spells the names from the operation list, so an operation added there gets
  // its name without an edit here. The lookup below relies on Op's values counting up from zero in
  // the same order.
  static const char* const kNames[] = {
#define QUORVANE_FUZZ_NAME(name) #name,
      QUORVANE_FUZZ_OPERATIONS(QUORVANE_FUZZ_NAME)
#undef QUORVANE_FUZZ_NAME
  };
  return kNames[static_cast<int>(op)];
}

// The PLM type of the entities of a kind (an instance's is its reference's instance type).
const char* TypeNameOf(Kind kind) {
  switch (kind) {
    case Kind::AuthACI:
      return "PLMPosAuthACIRef";
    case Kind::Authorization:
      return "PLMPosAuthorizationCnx";
    case Kind::FunctionACI:
      return "PLMPosFunctionACIRef";
    case Kind::FunctionACIGroup:
      return "PLMPosFunctionACIGroupRef";
    case Kind::ACIGroup:
      return "PLMPosACIGroupRef";
    case Kind::Condition:
      return "PLMPosConditionRef";
    case Kind::Person:
      return "PLMPosPersonRef";
    case Kind::Organization:
      return "PLMPosOrganizationRef";
    case Kind::Project:
      return "PLMPosProjectRef";
    case Kind::ConditionInstance:
      return "PLMPosConditionInst";
    case Kind::FunctionACIInstance:
      return "PLMPosFunctionACIInst";
    case Kind::OtherInstance:
      // An instance of some other reference has no fixed type name; CheckState works it out with
      // InstanceTypeOf from the reference it instantiates, so the empty string is not compared
      // with a real type.
      break;
  }
  return "";
}

// The instance type of a reference kind's entities: "PLMPosPersonRef" gives "PLMPosPersonInst".
std::string InstanceTypeOf(Kind referenceKind) {
  std::string type = TypeNameOf(referenceKind);
  // Drops the last three characters and adds the new ending: "PLMPosProjectRef" has 16, the first
  // 13 stay, and the result is "PLMPosProjectInst". The kind has to be one whose name ends in
  // "Ref"; Authorization, which ends in "Cnx", would give a type that kAllTypes does not list.
  return type.substr(0, type.size() - 3) + "Inst";
}

// CheckState gathers the live entities by going through this list, and WrittenModel starts from
// the names in it that end in "Ref". An entity of a type left out here would be missing from what
// is gathered, and CheckState would stop the run.
const char* const kAllTypes[] = {"PLMPosAuthACIRef",
                                 "PLMPosAuthorizationCnx",
                                 "PLMPosFunctionACIRef",
                                 "PLMPosFunctionACIGroupRef",
                                 "PLMPosACIGroupRef",
                                 "PLMPosConditionRef",
                                 "PLMPosPersonRef",
                                 "PLMPosOrganizationRef",
                                 "PLMPosProjectRef",
                                 "PLMPosConditionInst",
                                 "PLMPosFunctionACIInst",
                                 "PLMPosAuthACIInst",
                                 "PLMPosFunctionACIGroupInst",
                                 "PLMPosACIGroupInst",
                                 "PLMPosPersonInst",
                                 "PLMPosOrganizationInst",
                                 "PLMPosProjectInst"};

// ---- printing ----

std::string Quoted(const std::string& text) {
  // Printable ASCII stays as it is; other bytes, the quote and the backslash become a backslash,
  // an x and two hex digits, so a report shows exactly which bytes a text held.
  std::string out = "\"";
  // The element is taken as unsigned char: where char is signed, 0xC3 would be negative, and %02X
  // would give FFFFFFC3, too long for the buffer below.
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string Describe(Id id) {
  return id ? "#" + std::to_string(id) : "null";
}

std::string Describe(const Outcome& outcome) {
  char rc[16];
  // HRESULT is signed and failures are negative, so the code is turned into its 32 bits before
  // printing: E_UNEXPECTED comes out as 0x8000FFFF. With the end mark that takes 11 of the 16
  // characters.
  std::snprintf(rc, sizeof rc, "0x%08" PRIX32, static_cast<std::uint32_t>(outcome.rc));
  std::string text = std::string("rc ") + rc;
  if (outcome.text) text += ", text " + Quoted(*outcome.text);
  if (outcome.number) text += ", number " + std::to_string(*outcome.number);
  if (outcome.handle) text += ", handle " + Describe(*outcome.handle);
  if (outcome.list) {
    text += ", list [";
    for (std::size_t i = 0; i < outcome.list->size(); ++i) {
      text += (i ? ", " : "") + Describe((*outcome.list)[i]);
    }
    text += "]";
  }
  return text;
}

// ---- the input ----

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return position_ >= size_; }
  // Past the end of the input the bytes read as 0. A step cut off in the middle is therefore still
  // decoded in full, with zeros for what is lacking, and no decoder has to handle a short input
  // itself.
  std::uint8_t Byte() { return Empty() ? 0 : data_[position_++]; }
  int Int() {
    // Low bits 0 to 11 give a table value, 12 to 15 announce four raw bytes, highest first. In 0C
    // FF FF FF FE the first byte gives 12, so the next four are joined to 0xFFFFFFFE, which
    // converts to -2.
    const std::uint8_t code = Byte();
    if (code % 16 < 12) return kInts[code % 16];
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = raw << 8 | Byte();
    return static_cast<int>(raw);
  }
  std::int64_t Time() {
    // Works like Int, but low bits 0 to 7 pick from the table and 8 to 15 read a 64-bit number
    // from eight further bytes, so half of the codes give one of the chosen dates.
    const std::uint8_t code = Byte();
    if (code % 16 < 8) return kTimes[code % 16];
    std::uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw = raw << 8 | Byte();
    return static_cast<std::int64_t>(raw);
  }
  std::string Text() {
    // Codes below 0xF0 pick a text from the table. From 0xF0 on, the low four bits are a length of
    // 0 to 15, and that many raw bytes follow, zero bytes included: F2 41 00 gives a two-byte
    // text, an A and a zero byte.
    const std::uint8_t code = Byte();
    if (code < 0xF0) {
      const int index = code % kTextCount;
      // "a\0b" holds a zero byte: its length is written out.
      return index == 21 ? std::string("a\0b", 3) : std::string(kTexts[index]);
    }
    std::string raw;
    for (int length = code & 0x0F; length > 0; --length) raw += static_cast<char>(Byte());
    return raw;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// What a step decodes for its arguments, in order: h a handle (with a view), a a handle of the
// operation's argument interface, L a list of handles, t a text, i an int, T a time, f a flag
// index, q an interface to list as, o the prefill of an out handle of the out interface.
struct OpSpec {
  // A row joins a published operation with the way its step is decoded. The letters must agree
  // with what the operation's branch in CallLibrary takes, as that branch asks for its views by
  // position. Their order is also the order of the bytes in the input, so swapping two changes
  // what kept inputs mean.
  Op op;
  Iface through;
  const char* arguments;
  Iface argument = Iface::Base;  // for a
  Iface out = Iface::Base;       // for o, and the interface of the listed elements
};

// A byte modulo the length of this table picks the row, so rows inserted, removed or moved make
// kept inputs run other operations. The out interface is needed where the letters hold an o and
// where the operation lists; for ACLListItems it stays Base, because the elements there are
// checked against the interface that was asked for.
const OpSpec kOps[] = {
    {Op::ObjectGetID, Iface::CoreObject, ""},
    {Op::ObjectGetDescription, Iface::CoreObject, ""},
    {Op::ObjectSetDescription, Iface::CoreObject, "t"},
    {Op::ACIGetACL, Iface::ACI, "o", Iface::Base, Iface::ACL},
    {Op::ACIListConditionInstances, Iface::ACI, "i", Iface::Base, Iface::ConditionInstance},
    {Op::ACIAddCondition, Iface::ACI, "hio", Iface::Base, Iface::ConditionInstance},
    {Op::ACIRemoveConditionInstance, Iface::ACI, "h"},
    {Op::ACLListItems, Iface::ACL, "q"},
    {Op::ACLAddItems, Iface::ACL, "L"},
    {Op::ACLAddItem, Iface::ACL, "h"},
    {Op::ACLRemoveItem, Iface::ACL, "h"},
    {Op::AuthACIGetAccess, Iface::AuthACI, ""},
    {Op::AuthACISetAccess, Iface::AuthACI, "i"},
    {Op::AuthACIListAuthorizations, Iface::AuthACI, "i", Iface::Base, Iface::Authorization},
    {Op::AuthACICreateAuthorization, Iface::AuthACI, "o", Iface::Base, Iface::Authorization},
    {Op::AuthACIRemoveAuthorization, Iface::AuthACI, "a", Iface::Authorization},
    {Op::AuthACIIsPublic, Iface::AuthACI, ""},
    {Op::AuthACISetPublic, Iface::AuthACI, ""},
    {Op::AuthACISetNotPublic, Iface::AuthACI, ""},
    {Op::AuthACIAddProject, Iface::AuthACI, "h"},
    {Op::AuthACIRemoveProject, Iface::AuthACI, "h"},
    {Op::AuthACIListProjects, Iface::AuthACI, "", Iface::Base, Iface::Project},
    {Op::AuthACIAddOrganization, Iface::AuthACI, "h"},
    {Op::AuthACIRemoveOrganization, Iface::AuthACI, "h"},
    {Op::AuthACIListOrganizations, Iface::AuthACI, "", Iface::Base, Iface::Organization},
    {Op::AuthorizationGetAuthACI, Iface::Authorization, "o", Iface::Base, Iface::AuthACI},
    {Op::AuthorizationGetPrivilege, Iface::Authorization, ""},
    {Op::AuthorizationGetExpiration, Iface::Authorization, ""},
    {Op::AuthorizationSetPrivilege, Iface::Authorization, "i"},
    {Op::AuthorizationSetExpiration, Iface::Authorization, "T"},
    {Op::AuthorizationListGrantees, Iface::Authorization, "", Iface::Base, Iface::Grantee},
    {Op::AuthorizationAddGrantees, Iface::Authorization, "L"},
    {Op::AuthorizationAddGrantee, Iface::Authorization, "h"},
    {Op::AuthorizationRemoveGrantee, Iface::Authorization, "h"},
    {Op::FunctionACIGetEntityName, Iface::FunctionACI, ""},
    {Op::FunctionACIGetFunctionName, Iface::FunctionACI, ""},
    {Op::FunctionACISetEntityName, Iface::FunctionACI, "t"},
    {Op::FunctionACISetFunctionName, Iface::FunctionACI, "t"},
    {Op::FunctionACISetFlag, Iface::FunctionACI, "fi"},
    {Op::FunctionACIGetFlag, Iface::FunctionACI, "f"},
    {Op::FunctionACISetAccess, Iface::FunctionACI, "i"},
    {Op::FunctionACIGetAccess, Iface::FunctionACI, ""},
    {Op::FunctionACIReserved1, Iface::FunctionACI, ""},
    {Op::FunctionACIReserved2, Iface::FunctionACI, ""},
    {Op::FunctionACIClone, Iface::FunctionACI, "to", Iface::Base, Iface::FunctionACI},
    {Op::GroupItemListInstancesOfItem, Iface::GroupItem, "", Iface::Base, Iface::GroupItemInstance},
    {Op::FunctionACIGroupSetConditionRequired, Iface::FunctionACIGroup, "i"},
    {Op::FunctionACIGroupGetConditionRequired, Iface::FunctionACIGroup, ""},
    {Op::GroupListItemInstances, Iface::Group, "", Iface::Base, Iface::GroupItemInstance},
    {Op::GroupAddItems, Iface::Group, "L"},
    {Op::GroupAddItem, Iface::Group, "ho", Iface::Base, Iface::GroupItemInstance},
    {Op::GroupRemoveItemInstances, Iface::Group, "L"},
    {Op::GroupReserved1, Iface::Group, "o", Iface::Base, Iface::ACIGroup},
    {Op::GroupCreateACIGroup, Iface::Group, "to", Iface::Base, Iface::ACIGroup},
    {Op::GroupReserved2, Iface::Group, "o", Iface::Base, Iface::ACIGroup},
    {Op::ACIGroupGetGroup, Iface::ACIGroup, "o", Iface::Base, Iface::Group},
    {Op::GroupItemInstanceGetGroup, Iface::GroupItemInstance, "o", Iface::Base, Iface::Group},
    {Op::GroupItemInstanceGetItem, Iface::GroupItemInstance, "o", Iface::Base, Iface::GroupItem},
    {Op::ConditionListConditionInstances, Iface::Condition, "i", Iface::Base,
     Iface::ConditionInstance},
    {Op::ConditionGetPreDefined, Iface::Condition, ""},
    {Op::ConditionGetPredicate, Iface::Condition, ""},
    {Op::ConditionSetPreDefined, Iface::Condition, "i"},
    {Op::ConditionSetPredicate, Iface::Condition, "t"},
    {Op::ConditionInstanceGetCondition, Iface::ConditionInstance, "o", Iface::Base,
     Iface::Condition},
    {Op::ConditionInstanceGetACI, Iface::ConditionInstance, "o", Iface::Base, Iface::ACI},
    {Op::ConditionInstanceGetType, Iface::ConditionInstance, ""},
    {Op::ConditionInstanceSetType, Iface::ConditionInstance, "i"},
};
// There are 67 rows, and bytes 0 to 159 choose among them, so the first 26 rows have three codes
// and the others two. The count must not pass kFirstHostCode, or the last rows would have no code.
constexpr int kOpCount = static_cast<int>(sizeof kOps / sizeof kOps[0]);

// The steps that are not published operations of an entity.
enum class HostStep {
  // The order counts here as it does in kOps: a code from 160 up becomes (code - 160) modulo 14,
  // so 160 is CreateAuthACI, and 200 gives 12, HostConnection.
  CreateAuthACI,
  CreateFunctionACI,
  CreateFunctionACIGroup,
  CreateCondition,
  AdminReserved,
  CreatePeople,
  Delete,
  Transaction,
  Dictionary,
  Withdraw,
  HostWrite,
  HostInstance,
  HostConnection,
  HostLink,
  // Not a step but the number of steps, so it has to stay last; the modulo in Go keeps it from
  // being chosen.
  Count
};
constexpr int kHostStepCount = static_cast<int>(HostStep::Count);
// Codes below this are published operations, the others host steps.
constexpr int kFirstHostCode = 160;
constexpr int kMaxSteps = 64;

// ---- one run: a session, the model, and the steps of one input ----

class Run {
 public:
  Run(const std::uint8_t* data, std::size_t size) : in_(data, size) {
    // Creations go through the administration object, as callers make entities.
    admin_.CastTo(session_.CreateSecurityManager());
    if (!admin_) Fail("the \"PLMPosManager\" component does not answer PLMIPosCoreSecurityAdmin");
  }

  void Go() {
    // The run ends at the step limit or when the input is used up. A step may begin on the last
    // byte, and its arguments then read as zeros. An empty input runs no step but still goes
    // through CheckState.
    for (int step = 0; step < kMaxSteps && !in_.Empty(); ++step) {
      const std::uint8_t code = in_.Byte();
      if (code < kFirstHostCode) {
        Published(kOps[code % kOpCount]);
      } else {
        Host(static_cast<HostStep>((code - kFirstHostCode) % kHostStepCount));
      }
    }
    CheckState();
    if (Tracing()) std::fprintf(stderr, "%s", trace_.c_str());
  }

  // The library's whole model as the inspector writes it: walked from every reference the
  // session holds, which leads to what lies under them.
  std::string WrittenModel() const {
    ZEBListValZEBBaseUnknown_var references;
    for (const std::string_view type : kAllTypes) {
      if (!type.ends_with("Ref")) continue;
      for (const ZEBBaseUnknown_var& entity : session_.EntitiesOf(std::string(type))) {
        references.Append(entity);
      }
    }
    return inspect::RenderJson(inspect::Inspect(references));
  }
  // Whether the run made what no load can make again: the host's own entities and values, or an
  // entity deleted from under another.
  bool Unmakeable() const { return unmakeable_; }
  // A reference into the run: the caller has to copy the text before the run is destroyed, as
  // LLVMFuzzerTestOneInput does.
  const std::string& Steps() const { return trace_; }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    // Ending the process is what makes the fuzzing engine report the input. The function is
    // declared noreturn, so functions with a result, such as IdOf, can end in a call of it.
    std::fprintf(stderr,
                 "\n==== the library and the model differ ====\n%s\n\nsteps of this input:\n%s\n",
                 what.c_str(), trace_.c_str());
    std::fflush(stderr);
    std::abort();
  }
  void Trace(const std::string& line) { trace_ += "  " + line + "\n"; }

  // ---- entities and handles ----

  Id IdOf(ZEBBaseUnknown* object) {
    // Null becomes 0, the model's number for no entity, so a null handle can be compared like a
    // real one. The session throws for an object it does not know, and the catch turns that into a
    // reported difference.
    if (!object) return 0;
    try {
      return session_.IdOf(ZEBBaseUnknown_var(object));
    } catch (const std::exception&) {
      Fail("a handle the library gave back is not an entity of the session");
    }
  }
  // Remembers an entity the library handed out; the model has decided already that it is
  // the entity of that number.
  void Remember(Id id, ZEBBaseUnknown* object) {
    // The first handle seen for an entity is kept and later ones are ignored, so an entity fills
    // one slot, and the slots keep the order of first sight, on which decoding depends. Nothing
    // takes an entry out again: a deleted entity can still be picked as an argument.
    if (id == 0 || objects_.count(id)) return;
    objects_.emplace(id, ZEBCast<ZEBBaseUnknown>(object));
    slots_.push_back(id);
  }
  ZEBBaseUnknown_var ViewOf(Handle handle) {
    if (handle.id == 0) return nullptr;
    void* view = nullptr;
    // The lookup with at throws for a number that was not remembered, so a handle must come from a
    // slot. An entity that does not answer the interface gives null, which Resolve then weighs
    // against the model's answer.
    if (FAILED(objects_.at(handle.id)->QueryInterface(IidOf(handle.iface), &view))) return nullptr;
    // QueryInterface has counted a reference for the caller, and the returned handle takes it
    // over; one reference too many here would keep the entity alive after the run.
    return ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(view));
  }
  // The view of the entity under iface on both sides; they must agree on whether it answers.
  Handle Resolve(Id id, Iface iface, ZEBBaseUnknown_var& oView) {
    const Handle expected = model_.ViewOf(id, iface);
    oView = id ? ViewOf({id, iface}) : nullptr;
    // For a real entity, number 0 in the model's view means that the interface is not answered,
    // and the library's view must be null in just those cases. Callers then get null on both
    // sides, so an argument that does not answer is the same for the model and the library.
    if (id && static_cast<bool>(oView) != (expected.id != 0)) {
      Fail("entity " + Describe(id) + " (" + NameOf(model_.KindOf(id)) + ") asked for " +
           NameOf(iface) + ": the model says it " + (expected.id ? "answers" : "does not answer") +
           ", the library " + (oView ? "answers" : "does not answer"));
    }
    return expected;
  }
  // A handle argument: a slot and a view of it, or null.
  Handle DecodeHandle(std::optional<Iface> typed, ZEBBaseUnknown_var& oView) {
    // The top two bits choose the view and the low six the slot. With three slots, 0x45 has top
    // bits 1 and low bits 5, and 5 modulo 3 is 2, so it gives the third entity as CoreObject. The
    // byte is read before the test for empty slots, so it is consumed either way.
    const std::uint8_t code = in_.Byte();
    // Callers reuse one variable for several decodes, as for the letter L, so it is cleared first;
    // otherwise a null argument would keep the view decoded before it.
    oView = nullptr;
    if (slots_.empty() || code >> 6 == 3) return {};
    const Id id = slots_[(code & 63) % slots_.size()];
    Iface iface = typed.value_or(Iface::Base);
    // When the operation fixes the interface, the top bits 0, 1 and 2 mean the same; otherwise 2
    // asks for the view that the model calls natural for the kind.
    if (!typed) {
      iface = code >> 6 == 0   ? Iface::Base
              : code >> 6 == 1 ? Iface::CoreObject
                               : Model::NaturalView(model_.KindOf(id));
    }
    return Resolve(id, iface, oView);
  }

  // The identity of a handle the library gave back: its entity, checked to be a view of the
  // interface it was handed out as.
  Id Returned(ZEBBaseUnknown* pointer, Iface iface, const char* what) {
    if (!pointer) return 0;
    // Asks the object for the interface it was handed out as and expects the same pointer back. A
    // pointer to another view of the right entity would still have the right number, so IdOf alone
    // would not notice it.
    void* view = nullptr;
    const bool same = SUCCEEDED(pointer->QueryInterface(IidOf(iface), &view)) && view == pointer;
    if (view) static_cast<ZEBBaseUnknown*>(view)->Release();
    if (!same) Fail(std::string(what) + " is not the entity's " + NameOf(iface) + " view");
    return IdOf(pointer);
  }
  std::vector<Id> Returned(const ZEBListValZEBBaseUnknown_var& list, Iface iface) {
    std::vector<Id> ids;
    // These lists count from 1. The numbers are gathered in the list's order, repeats included, so
    // that both take part in the comparison.
    for (int position = 1; position <= list.Size(); ++position) {
      ids.push_back(Returned(list[position].Get(), iface, "an element of the listing"));
    }
    return ids;
  }
  // An out list as callers pass it: holding an element already, which the call must drop.
  ZEBListValZEBBaseUnknown_var OutList() {
    ZEBListValZEBBaseUnknown_var list;
    if (!slots_.empty()) list.Append(objects_.at(slots_.front()));
    return list;
  }
  template <class I>
  ZEBVar<I> Prefill(Handle handle) {
    return ZEBCast<I>(ViewOf(handle));
  }

  void Compare(const std::string& step, const Outcome& expected, const Outcome& actual) {
    // What the boundary answers for an exception: never a result of the rules.
    if (actual.rc == E_UNEXPECTED) Fail(step + "\n  an exception was thrown under the library");
    if (expected == actual) return;
    Fail(step + "\n  the model:   " + Describe(expected) + "\n  the library: " + Describe(actual));
  }
  void Learn(const Outcome& outcome, ZEBBaseUnknown* handle,
             const ZEBListValZEBBaseUnknown_var* list) {
    if (outcome.handle && handle) Remember(*outcome.handle, handle);
    if (outcome.list && list) {
      // Returned made the numbers from this same list, so both have the same length; the list
      // counts from 1 and the vector from 0, so position 1 goes with element 0.
      for (int position = 1; position <= list->Size(); ++position) {
        Remember((*outcome.list)[static_cast<std::size_t>(position - 1)], (*list)[position].Get());
      }
    }
  }

  // ---- published operations ----

  void Published(const OpSpec& spec) {
    // The receiver is chosen among the entities that, according to the model, answer the
    // operation's interface, since a method cannot be called through an interface that is not
    // there. Handles for the letter h have no such filter, so unsuitable ones come up there.
    std::vector<Id> candidates;
    for (const Id id : slots_) {
      if (model_.Answers(id, spec.through)) candidates.push_back(id);
    }
    // The byte is read before the test, so a step without a candidate costs two bytes, its code
    // and this one, and leaves nothing in the trace.
    const std::uint8_t pick = in_.Byte();
    if (candidates.empty()) return;
    Call call;
    call.op = spec.op;
    call.self = candidates[pick % candidates.size()];
    ZEBBaseUnknown_var self;
    Resolve(call.self, spec.through, self);

    // Holds the arguments of the letters h and a in order, for use by position in CallLibrary. The
    // elements of an L go into inList instead, while call.handles receives both sorts for the
    // model.
    std::vector<ZEBBaseUnknown_var> views;
    ZEBListValZEBBaseUnknown_var inList;
    ZEBBaseUnknown_var prefill;
    for (const char* argument = spec.arguments; *argument; ++argument) {
      ZEBBaseUnknown_var view;
      switch (*argument) {
        case 'h':
          call.handles.push_back(DecodeHandle(std::nullopt, view));
          views.push_back(view);
          break;
        case 'a':
          call.handles.push_back(DecodeHandle(spec.argument, view));
          views.push_back(view);
          break;
        case 'L':
          // Gives zero to four elements; null and repeated ones can occur, and they have the same
          // positions in call.handles and in inList.
          for (int count = in_.Byte() % 5; count > 0; --count) {
            call.handles.push_back(DecodeHandle(std::nullopt, view));
            inList.Append(view);
          }
          break;
        case 't':
          call.text = in_.Text();
          break;
        // FunctionACISetFlag decodes "fi": its f has put the flag index into number, so the value
        // goes into second instead of overwriting it.
        case 'i':
          (call.op == Op::FunctionACISetFlag ? call.second : call.number) = in_.Int();
          break;
        case 'T':
          call.number = in_.Time();
          break;
        case 'f':
          // Seven is the length of kSetters and kGetters in CallLibrary, which are indexed with
          // this number without a further check.
          call.number = in_.Byte() % 7;
          break;
        case 'q':
          call.asked = kAskable[in_.Byte() % (sizeof kAskable / sizeof kAskable[0])];
          break;
        case 'o':
          // The model gets the number of the prefill and the library its view, so a call that
          // leaves its out handle as passed can be told from one that sets it to null.
          call.prefill = DecodeHandle(spec.out, prefill);
          break;
      }
    }

    std::string line = std::string(NameOf(spec.op)) + " on " + Describe(call.self) + " (" +
                       NameOf(model_.KindOf(call.self)) + ")";
    for (const Handle& handle : call.handles) {
      line +=
          " " + Describe(handle.id) + (handle.id ? std::string("/") + NameOf(handle.iface) : "");
    }
    if (std::strchr(spec.arguments, 't')) line += " text " + Quoted(call.text);
    if (std::strpbrk(spec.arguments, "iTf")) line += " number " + std::to_string(call.number);
    if (call.op == Op::FunctionACISetFlag) line += " flag " + std::to_string(call.second);
    if (std::strchr(spec.arguments, 'q')) line += std::string(" as ") + NameOf(call.asked);
    if (std::strchr(spec.arguments, 'o')) line += " out " + Describe(call.prefill.id);
    Trace(line);

    // Decoding has to be over by here: Run changes the model's state, and a handle decoded
    // afterwards would be resolved against a state the library has not reached.
    const Outcome expected = model_.Run(call);
    ZEBBaseUnknown_var outHandle;
    ZEBListValZEBBaseUnknown_var outList = OutList();
    const Outcome actual =
        CallLibrary(spec, call, self, views, inList, prefill, outHandle, outList);
    // Comparing comes first because Learn stores entities under the numbers of the outcome, and
    // these have to be the model's numbers too for later steps to speak of the same entity.
    Compare(line, expected, actual);
    Learn(actual, outHandle.Get(), &outList);
  }

  Outcome CallLibrary(const OpSpec& spec, const Call& call, const ZEBBaseUnknown_var& self,
                      const std::vector<ZEBBaseUnknown_var>& views,
                      const ZEBListValZEBBaseUnknown_var& inList, const ZEBBaseUnknown_var& prefill,
                      ZEBBaseUnknown_var& oHandle, ZEBListValZEBBaseUnknown_var& oList) {
    Outcome out;
    const int number = static_cast<int>(call.number);
    auto arg = [&](std::size_t i) -> const ZEBBaseUnknown_var& { return views.at(i); };
    // Both out values start with something the operation has to overwrite. If it returns without
    // writing, "junk" or 12345 goes into the outcome and shows up in the comparison.
    ZEBUnicodeString textOut("junk");
    int codeOut = 12345;
    // Called with the operation's result, so after the operation wrote its out value.
    auto text = [&](HRESULT rc) {
      out.rc = rc;
      out.text = textOut.Str();
    };
    auto code = [&](HRESULT rc) {
      out.rc = rc;
      out.number = codeOut;
    };
    auto listed = [&](HRESULT rc) {
      out.rc = rc;
      out.list = Returned(oList, spec.out);
    };
    // An out handle of interface I, prefilled as the step decoded.
    auto handed = [&](HRESULT rc, auto& handle) {
      out.rc = rc;
      out.handle = Returned(handle.Get(), spec.out, "the out handle");
      oHandle = ZEBCast<ZEBBaseUnknown>(handle.Get());
    };

    const auto object = ZEBCast<PLMIPosCoreObject>(self);
    const auto aci = ZEBCast<PLMIPosCoreACI>(self);
    const auto acl = ZEBCast<PLMIPosCoreACL>(self);
    const auto authACI = ZEBCast<PLMIPosCoreAuthACI>(self);
    const auto authorization = ZEBCast<PLMIPosCoreAuthorization>(self);
    const auto functionACI = ZEBCast<PLMIPosCoreFunctionACI>(self);
    const auto group = ZEBCast<PLMIPosCoreGroup>(self);
    const auto condition = ZEBCast<PLMIPosCoreCondition>(self);
    const auto conditionInstance = ZEBCast<PLMIPosCoreConditionInstance>(self);

    // An operation added to kOps needs a branch here too; without one the Outcome would go back as
    // it was constructed, with no call made.
    switch (call.op) {
      case Op::ObjectGetID:
        text(object->GetID(textOut));
        break;
      case Op::ObjectGetDescription:
        text(object->GetDescription(textOut));
        break;
      case Op::ObjectSetDescription:
        out.rc = object->SetDescription(ZEBUnicodeString(call.text));
        break;
      case Op::ACIGetACL: {
        auto handle = ZEBCast<PLMIPosCoreACL>(prefill);
        handed(aci->GetACL(handle), handle);
        break;
      }
      case Op::ACIListConditionInstances:
        listed(aci->ListConditionInstances(oList, number));
        break;
      case Op::ACIAddCondition: {
        auto handle = ZEBCast<PLMIPosCoreConditionInstance>(prefill);
        handed(aci->AddCondition(arg(0), number, handle), handle);
        break;
      }
      case Op::ACIRemoveConditionInstance:
        out.rc = aci->RemoveConditionInstance(arg(0));
        break;
      case Op::ACLListItems:
        // The helper listed is not used here, because it checks the elements against the row's out
        // interface, and these have to be views of the interface that was asked for.
        out.rc = acl->ListItems(IidOf(call.asked), oList);
        out.list = Returned(oList, call.asked);
        break;
      case Op::ACLAddItems:
        out.rc = acl->AddItems(inList);
        break;
      case Op::ACLAddItem:
        out.rc = acl->AddItem(arg(0));
        break;
      case Op::ACLRemoveItem:
        out.rc = acl->RemoveItem(arg(0));
        break;
      case Op::AuthACIGetAccess:
        code(authACI->GetAccess(codeOut));
        break;
      case Op::AuthACISetAccess:
        out.rc = authACI->SetAccess(number);
        break;
      case Op::AuthACIListAuthorizations:
        listed(authACI->ListAuthorizations(oList, number));
        break;
      case Op::AuthACICreateAuthorization: {
        auto handle = ZEBCast<PLMIPosCoreAuthorization>(prefill);
        handed(authACI->CreateAuthorization(handle), handle);
        break;
      }
      case Op::AuthACIRemoveAuthorization:
        out.rc = authACI->RemoveAuthorization(ZEBCast<PLMIPosCoreAuthorization>(arg(0)));
        break;
      case Op::AuthACIIsPublic:
        out.rc = authACI->IsPublic();
        break;
      case Op::AuthACISetPublic:
        out.rc = authACI->SetPublic();
        break;
      case Op::AuthACISetNotPublic:
        out.rc = authACI->SetNotPublic();
        break;
      case Op::AuthACIAddProject:
        out.rc = authACI->AddProject(arg(0));
        break;
      case Op::AuthACIRemoveProject:
        out.rc = authACI->RemoveProject(arg(0));
        break;
      case Op::AuthACIListProjects:
        listed(authACI->ListProjects(oList));
        break;
      case Op::AuthACIAddOrganization:
        out.rc = authACI->AddOrganization(arg(0));
        break;
      case Op::AuthACIRemoveOrganization:
        out.rc = authACI->RemoveOrganization(arg(0));
        break;
      case Op::AuthACIListOrganizations:
        listed(authACI->ListOrganizations(oList));
        break;
      case Op::AuthorizationGetAuthACI: {
        auto handle = ZEBCast<PLMIPosCoreAuthACI>(prefill);
        handed(authorization->GetAuthACI(handle), handle);
        break;
      }
      case Op::AuthorizationGetPrivilege:
        code(authorization->GetPrivilege(codeOut));
        break;
      case Op::AuthorizationGetExpiration: {
        // 777 plays the part that 12345 plays for numbers: a call that writes no date leaves it in
        // place, and the outcome then carries it.
        ZEBTime time(777);
        out.rc = authorization->GetExpiration(time);
        out.number = time.Gettime_t();
        break;
      }
      case Op::AuthorizationSetPrivilege:
        out.rc = authorization->SetPrivilege(number);
        break;
      case Op::AuthorizationSetExpiration:
        // Takes the 64-bit number directly: narrowed to int, 2147483648 would become -2147483648,
        // and the library would be given another date than the model.
        out.rc = authorization->SetExpiration(ZEBTime(call.number));
        break;
      case Op::AuthorizationListGrantees:
        listed(authorization->ListGrantees(oList));
        break;
      case Op::AuthorizationAddGrantees:
        out.rc = authorization->AddGrantees(inList);
        break;
      case Op::AuthorizationAddGrantee:
        out.rc = authorization->AddGrantee(arg(0));
        break;
      case Op::AuthorizationRemoveGrantee:
        out.rc = authorization->RemoveGrantee(arg(0));
        break;
      case Op::FunctionACIGetEntityName:
        text(functionACI->GetEntityName(textOut));
        break;
      case Op::FunctionACIGetFunctionName:
        text(functionACI->GetFunctionName(textOut));
        break;
      case Op::FunctionACISetEntityName:
        out.rc = functionACI->SetEntityName(ZEBUnicodeString(call.text));
        break;
      case Op::FunctionACISetFunctionName:
        out.rc = functionACI->SetFunctionName(ZEBUnicodeString(call.text));
        break;
      case Op::FunctionACISetFlag: {
        // The order of the table gives the flag index its meaning, from 0 for SetIsGlobal to 6 for
        // SetUserFunction. The getters below and the model have to use the same numbering.
        static constexpr HRESULT (PLMIPosCoreFunctionACI::*kSetters[])(int) = {
            &PLMIPosCoreFunctionACI::SetIsGlobal,    &PLMIPosCoreFunctionACI::SetIsObject,
            &PLMIPosCoreFunctionACI::SetIsQuery,     &PLMIPosCoreFunctionACI::SetIsExpand,
            &PLMIPosCoreFunctionACI::SetIsMask,      &PLMIPosCoreFunctionACI::SetConditionRequired,
            &PLMIPosCoreFunctionACI::SetUserFunction};
        out.rc = (functionACI.Get()->*kSetters[call.number])(static_cast<int>(call.second));
        break;
      }
      case Op::FunctionACIGetFlag: {
        static constexpr HRESULT (PLMIPosCoreFunctionACI::*kGetters[])(int&) = {
            &PLMIPosCoreFunctionACI::GetIsGlobal,    &PLMIPosCoreFunctionACI::GetIsObject,
            &PLMIPosCoreFunctionACI::GetIsQuery,     &PLMIPosCoreFunctionACI::GetIsExpand,
            &PLMIPosCoreFunctionACI::GetIsMask,      &PLMIPosCoreFunctionACI::GetConditionRequired,
            &PLMIPosCoreFunctionACI::GetUserFunction};
        code((functionACI.Get()->*kGetters[call.number])(codeOut));
        break;
      }
      case Op::FunctionACISetAccess:
        out.rc = functionACI->SetAccess(number);
        break;
      case Op::FunctionACIGetAccess:
        code(functionACI->GetAccess(codeOut));
        break;
      case Op::FunctionACIReserved1:
        out.rc = functionACI->ReservedFunctionACIOperation1();
        break;
      case Op::FunctionACIReserved2:
        out.rc = functionACI->ReservedFunctionACIOperation2();
        break;
      case Op::FunctionACIClone: {
        auto handle = ZEBCast<PLMIPosCoreFunctionACI>(prefill);
        handed(functionACI->Clone(ZEBUnicodeString(call.text), handle), handle);
        break;
      }
      case Op::GroupItemListInstancesOfItem:
        listed(ZEBCast<PLMIPosCoreGroupItem>(self)->ListInstancesOfItem(oList));
        break;
      case Op::FunctionACIGroupSetConditionRequired:
        out.rc = ZEBCast<PLMIPosCoreFunctionACIGroup>(self)->SetConditionRequired(number);
        break;
      case Op::FunctionACIGroupGetConditionRequired:
        code(ZEBCast<PLMIPosCoreFunctionACIGroup>(self)->GetConditionRequired(codeOut));
        break;
      case Op::GroupListItemInstances:
        listed(group->ListItemInstances(oList));
        break;
      case Op::GroupAddItems:
        out.rc = group->AddItems(inList);
        break;
      case Op::GroupAddItem: {
        auto handle = ZEBCast<PLMIPosCoreGroupItemInstance>(prefill);
        handed(group->AddItem(arg(0), handle), handle);
        break;
      }
      case Op::GroupRemoveItemInstances:
        out.rc = group->RemoveItemInstances(inList);
        break;
      case Op::GroupReserved1:
      case Op::GroupReserved2:
      case Op::GroupCreateACIGroup: {
        auto handle = ZEBCast<PLMIPosCoreACIGroup>(prefill);
        const HRESULT rc = call.op == Op::GroupReserved1 ? group->ReservedACIGroupOperation1(handle)
                           : call.op == Op::GroupReserved2
                               ? group->ReservedACIGroupOperation2(handle)
                               : group->CreateACIGroup(ZEBUnicodeString(call.text), handle);
        handed(rc, handle);
        break;
      }
      case Op::ACIGroupGetGroup: {
        auto handle = ZEBCast<PLMIPosCoreGroup>(prefill);
        handed(ZEBCast<PLMIPosCoreACIGroup>(self)->GetGroup(handle), handle);
        break;
      }
      case Op::GroupItemInstanceGetGroup: {
        auto handle = ZEBCast<PLMIPosCoreGroup>(prefill);
        handed(ZEBCast<PLMIPosCoreGroupItemInstance>(self)->GetGroup(handle), handle);
        break;
      }
      case Op::GroupItemInstanceGetItem: {
        auto handle = ZEBCast<PLMIPosCoreGroupItem>(prefill);
        // For a function ACI instance, GetItem leaves the handle as passed when there is no item
        // or it does not answer, so the prefill itself can come back here as the out value.
        handed(ZEBCast<PLMIPosCoreGroupItemInstance>(self)->GetItem(handle), handle);
        break;
      }
      case Op::ConditionListConditionInstances:
        listed(condition->ListConditionInstances(oList, number));
        break;
      case Op::ConditionGetPreDefined:
        code(condition->GetPreDefined(codeOut));
        break;
      case Op::ConditionGetPredicate:
        text(condition->GetPredicate(textOut));
        break;
      case Op::ConditionSetPreDefined:
        out.rc = condition->SetPreDefined(number);
        break;
      case Op::ConditionSetPredicate:
        out.rc = condition->SetPredicate(ZEBUnicodeString(call.text));
        break;
      case Op::ConditionInstanceGetCondition: {
        auto handle = ZEBCast<PLMIPosCoreCondition>(prefill);
        handed(conditionInstance->GetCondition(handle), handle);
        break;
      }
      case Op::ConditionInstanceGetACI: {
        auto handle = ZEBCast<PLMIPosCoreACI>(prefill);
        handed(conditionInstance->GetACI(handle), handle);
        break;
      }
      case Op::ConditionInstanceGetType:
        code(conditionInstance->GetType(codeOut));
        break;
      case Op::ConditionInstanceSetType:
        out.rc = conditionInstance->SetType(number);
        break;
    }
    return out;
  }

  // ---- host steps: creation, people, deletion and the session's services ----

  // A creation of the administration object into an out handle of interface I, prefilled as
  // decoded: the model's answer, then the library's, compared; the new entity is remembered.
  template <class I, class ModelCall, class LibraryCall>
  void Created(const std::string& step, Iface iface, Handle out, const ZEBBaseUnknown_var& prefill,
               ModelCall&& model, LibraryCall&& library) {
    // The order is fixed: trace, model, library, comparison, and Learn last, so a new entity gets
    // a slot only once both sides agree on its number.
    const std::string line = step + " out " + Describe(out.id);
    Trace(line);
    const Outcome expected = model();
    auto handle = ZEBCast<I>(prefill);
    Outcome actual;
    actual.rc = library(handle);
    actual.handle = Returned(handle.Get(), iface, "the new entity");
    Compare(line, expected, actual);
    Learn(actual, handle.Get(), nullptr);
  }

  void Host(HostStep step) {
    switch (step) {
      case HostStep::CreateAuthACI: {
        // The arguments are read into variables one by one, not inside the call, because C++
        // leaves open the order in which a call's arguments are evaluated, and the same input
        // could then decode differently under another compiler. The other steps here keep to this
        // as well.
        const std::string name = in_.Text();
        const int access = in_.Int();
        ZEBBaseUnknown_var prefill;
        const Handle out = DecodeHandle(Iface::AuthACI, prefill);
        const std::string description = in_.Text();
        Created<PLMIPosCoreAuthACI>(
            "CreateAuthACI " + Quoted(name) + " access " + std::to_string(access) +
                " description " + Quoted(description),
            Iface::AuthACI, out, prefill,
            [&] { return model_.CreateAuthACI(name, access, description, out); },
            [&](PLMIPosCoreAuthACI_var& handle) {
              return admin_->CreateAuthACI(ZEBUnicodeString(name), access, handle,
                                           ZEBUnicodeString(description));
            });
        break;
      }
      case HostStep::CreateFunctionACI: {
        const std::string entity = in_.Text();
        const std::string function = in_.Text();
        const int access = in_.Int();
        // Both flags are decoded as ints over the whole range, so values other than 0 and 1 reach
        // the creation, for instance 2 or -1 from kInts.
        const int conditionRequired = in_.Int();
        const int userFunction = in_.Int();
        ZEBBaseUnknown_var prefill;
        const Handle out = DecodeHandle(Iface::FunctionACI, prefill);
        Created<PLMIPosCoreFunctionACI>(
            "CreateFunctionACI " + Quoted(entity) + " " + Quoted(function) + " access " +
                std::to_string(access) + " flags " + std::to_string(conditionRequired) + " " +
                std::to_string(userFunction),
            Iface::FunctionACI, out, prefill,
            [&] {
              return model_.CreateFunctionACI(entity, function, access, conditionRequired,
                                              userFunction, out);
            },
            [&](PLMIPosCoreFunctionACI_var& handle) {
              return admin_->CreateFunctionACI(ZEBUnicodeString(entity), ZEBUnicodeString(function),
                                               access, conditionRequired, userFunction, handle);
            });
        break;
      }
      case HostStep::CreateFunctionACIGroup: {
        const std::string name = in_.Text();
        ZEBBaseUnknown_var prefill;
        const Handle out = DecodeHandle(Iface::FunctionACIGroup, prefill);
        const std::string description = in_.Text();
        Created<PLMIPosCoreFunctionACIGroup>(
            "CreateFunctionACIGroup " + Quoted(name) + " description " + Quoted(description),
            Iface::FunctionACIGroup, out, prefill,
            [&] { return model_.CreateFunctionACIGroup(name, description, out); },
            [&](PLMIPosCoreFunctionACIGroup_var& handle) {
              return admin_->CreateFunctionACIGroup(ZEBUnicodeString(name), handle,
                                                    ZEBUnicodeString(description));
            });
        break;
      }
      case HostStep::CreateCondition: {
        const std::string name = in_.Text();
        const std::string predicate = in_.Text();
        const int preDefined = in_.Int();
        ZEBBaseUnknown_var prefill;
        const Handle out = DecodeHandle(Iface::Condition, prefill);
        Created<PLMIPosCoreCondition>(
            "CreateCondition " + Quoted(name) + " predicate " + Quoted(predicate) + " flag " +
                std::to_string(preDefined),
            Iface::Condition, out, prefill,
            [&] { return model_.CreateCondition(name, predicate, preDefined, out); },
            [&](PLMIPosCoreCondition_var& handle) {
              return admin_->CreateCondition(ZEBUnicodeString(name), ZEBUnicodeString(predicate),
                                             preDefined, handle);
            });
        break;
      }
      case HostStep::AdminReserved: {
        const int which = in_.Byte() % 4;
        ZEBBaseUnknown_var handle;
        const Handle expectedPrefill = DecodeHandle(Iface::Base, handle);
        const std::string line = "ReservedSecurityAdminOperation" + std::to_string(which + 1) +
                                 " out " + Describe(expectedPrefill.id);
        Trace(line);
        // The model has no part in this step: the expected outcome is written out here, with the
        // result code an Outcome starts with and the handle just as it was passed in.
        Outcome expected;
        expected.handle = expectedPrefill.id;
        Outcome actual;
        actual.rc = which == 0   ? admin_->ReservedSecurityAdminOperation1(handle)
                    : which == 1 ? admin_->ReservedSecurityAdminOperation2(handle)
                    : which == 2 ? admin_->ReservedSecurityAdminOperation3(handle)
                                 : admin_->ReservedSecurityAdminOperation4(handle);
        actual.handle = Returned(handle.Get(), Iface::Base, "the reserved operation's argument");
        Compare(line, expected, actual);
        break;
      }
      case HostStep::CreatePeople: {
        static const Kind kKinds[] = {Kind::Person, Kind::Organization, Kind::Project};
        const Kind kind = kKinds[in_.Byte() % 3];
        const std::string id = in_.Text();
        Trace(std::string("host: a ") + NameOf(kind) + " " + Quoted(id));
        const Id expected = model_.CreatePeople(kind, id);
        zeb::standin::AttributeValues values;
        // An empty identifier is left out instead of written, so the attribute is unset.
        // CheckState tells unset from an empty text, so the model has to leave it unset as well.
        if (!id.empty()) values.emplace_back("V_id", id);
        Made(expected, session_.CreateReference(TypeNameOf(kind), values));
        break;
      }
      case HostStep::Delete: {
        // Set before anything is decoded, so even a deletion of nothing counts. For such a run
        // LoadsBack accepts a refusal, but a model that does load is still compared byte for byte.
        unmakeable_ = true;
        std::vector<Handle> given;
        std::vector<ZEBBaseUnknown_var> entities;
        for (int count = in_.Byte() % 5; count > 0; --count) {
          ZEBBaseUnknown_var view;
          given.push_back(DecodeHandle(Iface::SpecializedEntity, view));
          entities.push_back(view);
        }
        std::string line = "the transaction deletes";
        for (const Handle& handle : given) line += " " + Describe(handle.id);
        Trace(line);
        Outcome expected;
        expected.rc = model_.Delete(given);
        Outcome actual;
        ZEBVar<ZEBIPLMClientCoreTransaction> transaction;
        // If the handle stays null, the result of GetCurrent is what gets compared with the
        // model's; otherwise DeleteEntities overwrites it with its own.
        actual.rc = ZEBPLMClientCore::GetCurrent(transaction.Put());
        if (transaction) {
          ZEBListPtrZEBIPLMClientCoreSpecializedEntity list;
          for (const auto& entity : entities) {
            // The cast relies on DecodeHandle having asked for this very interface; null stays
            // null. The list is given plain pointers, and the vector of handles holds the
            // references during the call.
            list.Append(static_cast<ZEBIPLMClientCoreSpecializedEntity*>(entity.Get()));
          }
          actual.rc = transaction->DeleteEntities(list);
        }
        Compare(line, expected, actual);
        break;
      }
      case HostStep::Transaction: {
        const bool current = in_.Byte() & 1;
        Trace(current ? "host: the transaction is current" : "host: no current transaction");
        model_.SetTransaction(current);
        if (current) {
          session_.RestoreCurrentTransaction();
        } else {
          session_.RemoveCurrentTransaction();
        }
        break;
      }
      case HostStep::Dictionary: {
        const int variant = in_.Byte() % 6;
        Trace("host: dictionary " + std::to_string(variant));
        // No dictionary at all is a separate case from variants 3 and 4, where a dictionary is
        // there but has no entries.
        if (variant == 0) {
          model_.SetDictionary(std::nullopt);
          session_.RemoveDictionary();
        } else {
          const Dictionary dictionary = DictionaryVariant(variant);
          model_.SetDictionary(dictionary);
          session_.SetDictionary(SpecOf(dictionary));
        }
        break;
      }
      case HostStep::Withdraw: {
        const std::uint8_t code = in_.Byte();
        // The top bit says whether the type is taken out or put back, and the other seven choose
        // it: 0x83 withdraws, and 3 modulo 6 picks "PLMPosFunctionACIGroupRef". The 6 is the
        // length of kWithdrawable and has to change with it.
        const char* type = kWithdrawable[(code & 0x7F) % 6];
        const bool withdrawn = code & 0x80;
        Trace(std::string("host: ") + (withdrawn ? "withdraws " : "restores ") + type);
        model_.Withdraw(type, withdrawn);
        if (withdrawn) {
          session_.WithdrawKnowledgeType(type);
        } else {
          session_.RestoreKnowledgeType(type);
        }
        break;
      }
      case HostStep::HostWrite: {
        unmakeable_ = true;
        ZEBBaseUnknown_var view;
        const Id entity = DecodeHandle(Iface::Base, view).id;
        const std::uint8_t which = in_.Byte();
        if (!entity) break;
        const std::vector<std::string> attributes = Model::Attributes(model_.KindOf(entity));
        // The reference points into attributes, which is why that list is kept in a variable of
        // its own. The list must not be empty, as the modulo would then divide by zero, so a kind
        // that can be picked here needs at least one attribute.
        const std::string& attribute = attributes[which % attributes.size()];
        // A date is written as its count of seconds, and kept as that count's text.
        const bool date = attribute == "V_expiration";
        const std::int64_t seconds = date ? in_.Time() : 0;
        const std::string text = date ? std::to_string(seconds) : in_.Text();
        Trace("host: writes " + Quoted(text) + " to " + attribute + " of " + Describe(entity));
        // The model decides whether the write takes place, and when it declines, the session is
        // left alone too, so the two stay the same.
        if (!model_.HostWrite(entity, attribute, text)) break;
        // An empty text clears the attribute. A date's text holds at least one digit, so a date
        // goes to the branch below, even the date 0.
        if (text.empty()) {
          session_.Clear(view, attribute);
        } else if (date) {
          // Stored as Seconds and not as text; HostText turns it back into its count, so a date of
          // 5 is "5" for the model and Seconds{5} in the session, and the two still compare equal.
          session_.Write(view, attribute, zeb::standin::Seconds{seconds});
        } else {
          session_.Write(view, attribute, text);
        }
        break;
      }
      case HostStep::HostInstance: {
        unmakeable_ = true;
        ZEBBaseUnknown_var parent, reference;
        const Id under = DecodeHandle(Iface::Base, parent).id;
        const Id of = DecodeHandle(Iface::Base, reference).id;
        Trace("host: an instance of " + Describe(of) + " under " + Describe(under));
        if (!under || !of) break;
        // The model returns 0 when it does not allow the instance, and the session is then not
        // asked at all.
        if (const Id made = model_.HostInstance(under, of)) {
          Made(made, session_.CreateInstance(parent, reference));
        }
        break;
      }
      case HostStep::HostConnection: {
        unmakeable_ = true;
        ZEBBaseUnknown_var parent;
        const Id under = DecodeHandle(Iface::Base, parent).id;
        Trace("host: an authorization under " + Describe(under));
        if (!under) break;
        if (const Id made = model_.HostConnection(under)) {
          Made(made, session_.CreateConnection(parent, "PLMPosAuthorizationCnx"));
        }
        break;
      }
      case HostStep::HostLink: {
        unmakeable_ = true;
        ZEBBaseUnknown_var connection, target;
        const Id from = DecodeHandle(Iface::Base, connection).id;
        const Id to = DecodeHandle(Iface::Base, target).id;
        Trace("host: links " + Describe(to) + " as a grantee of " + Describe(from));
        // Evaluated from left to right: the model is asked when both numbers are real, and the
        // session makes the link when the model has accepted it. Asking the session first would
        // leave a refused link on one side.
        if (from && to && model_.HostLink(from, to))
          session_.Link(connection, "V_grantees", target);
        break;
      }
      case HostStep::Count:
        break;
    }
  }

  // An entity the host made: the client core must have numbered it as the model did.
  void Made(Id expected, const ZEBBaseUnknown_var& made) {
    // The two sides are compared through these numbers, in listings, handles and the final state.
    // A new entity numbered differently would turn up later as a misleading difference somewhere
    // else, so the run stops here.
    if (IdOf(made.Get()) != expected) Fail("the client core numbered a new entity otherwise");
    Remember(expected, made.Get());
  }

  // ---- the state at the end ----

  void CompareLists(const std::string& what, const std::vector<Id>& want,
                    const std::vector<Id>& have) {
    Outcome expected;
    Outcome actual;
    expected.list = want;
    actual.list = have;
    Compare(what, expected, actual);
  }
  std::vector<Id> Ids(const std::vector<ZEBBaseUnknown_var>& entities) {
    std::vector<Id> ids;
    ids.reserve(entities.size());
    for (const auto& entity : entities) ids.push_back(IdOf(entity.Get()));
    return ids;
  }
  // An attribute as the client core holds it, as the model keeps it: text, or a date's count.
  std::optional<std::string> HostText(const ZEBBaseUnknown_var& entity,
                                      const std::string& attribute) {
    // Unset and empty are kept apart, as nullopt and an empty text. A Seconds value is given as
    // its count, the form in which HostWrite hands a date to the model.
    const auto raw = session_.Read(entity, attribute);
    if (!raw) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&*raw)) return *text;
    if (const auto* seconds = std::get_if<zeb::standin::Seconds>(&*raw)) {
      return std::to_string(seconds->count);
    }
    return "<a value of another type>";
  }

  void CheckState() {
    // The map sorts the entities by number, and the comparison below heeds order, so the model has
    // to give LiveEntities in rising order as well.
    std::map<Id, ZEBBaseUnknown_var> live;
    for (const char* type : kAllTypes) {
      for (const ZEBBaseUnknown_var& entity : session_.EntitiesOf(type)) {
        live.emplace(IdOf(entity.Get()), entity);
      }
    }
    std::vector<Id> hostLive;
    hostLive.reserve(live.size());
    for (const auto& [id, entity] : live) hostLive.push_back(id);
    CompareLists("the entities alive at the end", model_.LiveEntities(), hostLive);
    // Entities of a type that kAllTypes lacks do not get into the map, but they count in
    // EntityCount. The lists agree by now, so a different count points to them.
    if (session_.EntityCount() != hostLive.size()) Fail("entities of a type the run does not know");
    for (const auto& [id, entity] : live) {
      const Model::Entity& expected = model_.Get(id);
      std::string where = "at the end, entity ";
      where += Describe(id) + " (" + NameOf(expected.kind) + ")";
      // The type of an instance follows from the reference it instantiates: for an instance of a
      // Person it is "PLMPosPersonInst". The model therefore needs a valid instanceOf for this
      // kind.
      const std::string type = expected.kind == Kind::OtherInstance
                                   ? InstanceTypeOf(model_.KindOf(expected.instanceOf))
                                   : TypeNameOf(expected.kind);
      if (session_.TypeOf(entity) != type) {
        Fail(where + " is a " + session_.TypeOf(entity) + ", not a " + type);
      }
      // Goes by the attributes the kind can have, not by those that are set in the model, so a
      // value the library wrote without reason is found as well as a missing one.
      for (const std::string& attribute : Model::Attributes(expected.kind)) {
        const auto found = expected.attributes.find(attribute);
        const std::optional<std::string> want =
            found == expected.attributes.end() ? std::nullopt : std::optional(found->second);
        const std::optional<std::string> have = HostText(entity, attribute);
        if (want != have) {
          Fail(where + ", attribute " + attribute +
               ":\n  the model:   " + (want ? Quoted(*want) : "unset") +
               "\n  the library: " + (have ? Quoted(*have) : "unset"));
        }
      }
      std::vector<Id> instances;
      std::vector<Id> connections;
      // The model keeps instances and connections in one list of children, the session in two.
      // Splitting by kind leaves the order within both groups as it was, and that order is
      // compared.
      for (const Id child : expected.children) {
        (model_.KindOf(child) == Kind::Authorization ? connections : instances).push_back(child);
      }
      CompareLists(where + ", its instances", instances, Ids(session_.Instances(entity)));
      CompareLists(where + ", its connections", connections, Ids(session_.Connections(entity)));
      CompareLists(where + ", the instances of it", expected.usingInstances,
                   Ids(session_.UsingInstances(entity)));
      // Wrapped as a list of one element so that CompareLists can serve. An entity without a
      // parent gives a list holding null on both sides, not an empty one.
      CompareLists(where + ", its parent", {expected.parent},
                   {IdOf(session_.Parent(entity).Get())});
      CompareLists(where + ", what it instantiates", {expected.instanceOf},
                   {IdOf(session_.InstanceOf(entity).Get())});
      if (expected.kind == Kind::Authorization) {
        CompareLists(where + ", its grantees", expected.grantees,
                     Ids(session_.LinkTargets(entity, "V_grantees")));
      }
    }
  }

  Reader in_;
  // Members are destroyed in reverse order of declaration, so admin_ and objects_ let go of their
  // handles before the session closes. Moving the session below them would leave handles that
  // outlive it.
  ClientCoreSession session_;
  Model model_;
  PLMIPosCoreSecurityAdmin_var admin_;
  // The references held here keep entities from being freed during the run, deleted ones too, so a
  // handle decoded later still points at an object.
  std::map<Id, ZEBBaseUnknown_var> objects_;  // every entity the run has a handle on
  std::vector<Id> slots_;                     // the same, in the order they came
  std::string trace_;
  // Set by Delete, HostWrite, HostInstance, HostConnection and HostLink, and not reset during the
  // run, since later steps are not examined for undoing what was made.
  bool unmakeable_ = false;
};

// The library's model, written and loaded into a fresh session, gives the same bytes again.
void LoadsBack(const std::string& written, bool unmakeable, const std::string& steps) {
  const std::string trace = "steps of this input:\n" + steps;
  const ModelFile judged = JudgeModelFile(written, trace);
  if (Tracing()) {
    std::fprintf(stderr, "  the library's model as the inspector writes it %s\n",
                 judged.loaded ? "loads back" : "is refused by check");
  }
  if (!judged.loaded) {
    // Returns before the bytes are compared, as a refused model has not been written again. A run
    // that has not set the mark does not get this way out: its model has to load.
    if (unmakeable) return;
    std::string errors;
    for (const inspect::LoadError& error : judged.errors) errors += inspect::Describe(error) + "\n";
    Stop("check refuses the library's model as the inspector wrote it ====\n" + errors + written,
         trace);
  }
  // Applies to marked runs too once their model has loaded. Whole texts are compared, so a change
  // in the order of entities or fields counts as a difference.
  if (judged.written != written) {
    Stop("the library's model, written and loaded, gives other bytes ====\n" + written +
             "\nloads as:\n" + judged.written,
         trace);
  }
}

}  // namespace

}  // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvane::fuzz::WithoutLeftovers(
      [&] {
        // Declared outside the inner block because the run ends with it; what LoadsBack needs has
        // to be copied out before.
        std::string written, steps;
        bool unmakeable = false;
        {
          // A new Run for an input means that session, model and slots start afresh, so the input
          // gives the same steps when it is replayed alone.
          quorvane::fuzz::Run run(data, size);
          run.Go();
          written = run.WrittenModel();
          unmakeable = run.Unmakeable();
          steps = run.Steps();
        }
        // In a session of its own, once the run's session is closed.
        quorvane::fuzz::LoadsBack(written, unmakeable, steps);
      },
      "");
  // libFuzzer takes 0 as a normal end and may keep the input; differences do not come back as a
  // result, they end the process.
  return 0;
}
