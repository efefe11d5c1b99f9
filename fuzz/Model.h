// The executable model that the differential fuzzer runs beside the library: the security
// model's rules written once more, for the test, over plain containers. It includes nothing of
// the library or the platform: entities are numbers, interfaces and result codes are its own
// enums and constants, and every operation says what the library must answer.
//
//   Model model;
//   const Id aci = model.CreateAuthACI("A1", 2, "", &outcome);  // outcome.rc == kOk
//   model.Call({Op::AuthACIGetAccess, aci});                    // rc kOk, number 2
//
// Entity numbers are those the client core gives: 1 for the first entity made in a session,
// one more for each entity made after it, never reused.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::fuzz {

using Id = std::uint64_t;  // 0: no entity (a null handle)

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFalse = 1;
inline constexpr std::int32_t kNotImpl = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t kInvalidArg = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t kEntityDeleted = static_cast<std::int32_t>(0x8004D001u);

enum class Kind {
  AuthACI,
  Authorization,
  FunctionACI,
  FunctionACIGroup,
  ACIGroup,
  Condition,
  Person,
  Organization,
  Project,
  ConditionInstance,
  FunctionACIInstance,
  OtherInstance,  // an instance of any other reference: answers none of the security interfaces
};

enum class Iface {
  Base,
  CoreObject,
  ACI,
  ACL,
  ACIGroup,
  AuthACI,
  Authorization,
  Condition,
  ConditionInstance,
  FunctionACI,
  GroupItem,
  FunctionACIGroup,
  Group,
  GroupItemInstance,
  PosObject,
  Grantee,
  Organization,
  Project,
  SpecializedEntity,
};

// Which view of an entity a handle argument is.
enum class View { Base, CoreObject, Natural };

// A handle as passed: the entity and the interface of the view (pointers are equal exactly when
// both are). id 0 is a null handle.
struct Handle {
  Id id = 0;
  Iface iface = Iface::Base;
  friend bool operator==(const Handle&, const Handle&) = default;
};

// What an operation answers; each operation fills the fields it has.
struct Outcome {
  std::int32_t rc = kOk;
  std::optional<std::string> text;
  std::optional<std::int64_t> number;
  std::optional<Id> handle;             // an out handle: the entity, 0 for null
  std::optional<std::vector<Id>> list;  // an out list, in order
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// A data-model dictionary: identifiers of entity names and of (entity, function) names.
struct Dictionary {
  std::map<std::string, std::vector<unsigned char>> entities;
  std::map<std::pair<std::string, std::string>, std::vector<unsigned char>> functions;
  bool missLeavesValue = false;  // otherwise a miss empties the value
};

// The operations the fuzzer calls through the published interfaces.
// clang-format off
#define QUORVANE_FUZZ_OPERATIONS(X) \
  X(ObjectGetID) X(ObjectGetDescription) X(ObjectSetDescription) \
  X(ACIGetACL) X(ACIListConditionInstances) X(ACIAddCondition) X(ACIRemoveConditionInstance) \
  X(ACLListItems) X(ACLAddItems) X(ACLAddItem) X(ACLRemoveItem) \
  X(AuthACIGetAccess) X(AuthACISetAccess) X(AuthACIListAuthorizations) \
  X(AuthACICreateAuthorization) X(AuthACIRemoveAuthorization) X(AuthACIIsPublic) \
  X(AuthACISetPublic) X(AuthACISetNotPublic) X(AuthACIAddProject) X(AuthACIRemoveProject) \
  X(AuthACIListProjects) X(AuthACIAddOrganization) X(AuthACIRemoveOrganization) \
  X(AuthACIListOrganizations) \
  X(AuthorizationGetAuthACI) X(AuthorizationGetPrivilege) X(AuthorizationGetExpiration) \
  X(AuthorizationSetPrivilege) X(AuthorizationSetExpiration) X(AuthorizationListGrantees) \
  X(AuthorizationAddGrantees) X(AuthorizationAddGrantee) X(AuthorizationRemoveGrantee) \
  X(FunctionACIGetEntityName) X(FunctionACIGetFunctionName) X(FunctionACISetEntityName) \
  X(FunctionACISetFunctionName) X(FunctionACISetFlag) X(FunctionACIGetFlag) \
  X(FunctionACISetAccess) X(FunctionACIGetAccess) X(FunctionACIReserved1) \
  X(FunctionACIReserved2) X(FunctionACIClone) \
  X(GroupItemListInstancesOfItem) \
  X(FunctionACIGroupSetConditionRequired) X(FunctionACIGroupGetConditionRequired) \
  X(GroupListItemInstances) X(GroupAddItems) X(GroupAddItem) X(GroupRemoveItemInstances) \
  X(GroupReserved1) X(GroupCreateACIGroup) X(GroupReserved2) \
  X(ACIGroupGetGroup) \
  X(GroupItemInstanceGetGroup) X(GroupItemInstanceGetItem) \
  X(ConditionListConditionInstances) X(ConditionGetPreDefined) X(ConditionGetPredicate) \
  X(ConditionSetPreDefined) X(ConditionSetPredicate) \
  X(ConditionInstanceGetCondition) X(ConditionInstanceGetACI) X(ConditionInstanceGetType) \
  X(ConditionInstanceSetType)
// clang-format on

enum class Op {
#define QUORVANE_FUZZ_ENUM(name) name,
  QUORVANE_FUZZ_OPERATIONS(QUORVANE_FUZZ_ENUM)
#undef QUORVANE_FUZZ_ENUM
};

// One call of an operation on the entity self, through the operation's interface.
struct Call {
  Op op = Op::ObjectGetID;
  Id self = 0;
  std::vector<Handle> handles;  // handle arguments, then the elements of a list argument
  std::string text;
  std::int64_t number = 0;    // an int argument, a time's seconds, a flag's index
  std::int64_t second = 0;    // a second int argument (a flag's value)
  Iface asked = Iface::Base;  // ListItems: the interface asked for
  Handle prefill;             // what an out handle holds when the call begins
};

// The seven flags of a function ACI, by index.
inline constexpr const char* kFunctionACIFlags[] = {
    "V_is_global", "V_is_object",     "V_is_query",     "V_is_expand",
    "V_is_mask",   "V_cond_required", "V_user_function"};

class Model {
 public:
  // ---- the world ----
  bool Answers(Id entity, Iface iface) const;
  static bool KindAnswers(Kind kind, Iface iface);
  static Iface NaturalView(Kind kind);
  // The handle that a view of the entity is; null when the entity does not answer it.
  Handle ViewOf(Id entity, Iface iface) const;
  Kind KindOf(Id entity) const { return entities_.at(entity).kind; }
  bool IsLive(Id entity) const;
  std::vector<Id> LiveEntities() const;
  Id LastId() const { return lastId_; }

  // What the client core holds, for the check at the end of a run.
  struct Entity {
    Id id = 0;
    Kind kind = Kind::OtherInstance;
    bool deleted = false;
    std::map<std::string, std::string> attributes;  // the valued ones, as text
    Id parent = 0;
    Id instanceOf = 0;
    std::vector<Id> children;        // instances and connections under it, in creation order
    std::vector<Id> usingInstances;  // its instances, wherever they are
    std::vector<Id> grantees;        // a connection's "V_grantees", in order
  };
  const Entity& Get(Id entity) const { return entities_.at(entity); }
  // The attributes that the type of a kind declares and the model keeps.
  static std::vector<std::string> Attributes(Kind kind);

  // ---- the host and the client core ----
  Id CreatePeople(Kind kind, const std::string& id);
  // What the host API makes and writes itself, past the library's rules: any text in any
  // attribute, instances and connections under any reference, any entity linked as a grantee.
  // Each returns false (and changes nothing) where the host API refuses.
  bool HostWrite(Id entity, const std::string& attribute, const std::string& text);
  Id HostInstance(Id parent, Id reference);
  Id HostConnection(Id parent);
  bool HostLink(Id connection, Id target);
  // The transaction's DeleteEntities with these handles (null ones included).
  std::int32_t Delete(const std::vector<Handle>& entities);
  void SetTransaction(bool current) { transaction_ = current; }
  bool TransactionCurrent() const { return transaction_; }
  void SetDictionary(std::optional<Dictionary> dictionary) { dictionary_ = std::move(dictionary); }
  void Withdraw(const std::string& type, bool withdrawn);

  // ---- the administration object ----
  // Each returns the new entity (0 when none) and fills the outcome (rc and out handle).
  Outcome CreateAuthACI(const std::string& name, int access, const std::string& description,
                        Handle prefill);
  Outcome CreateFunctionACI(const std::string& entityName, const std::string& functionName,
                            int access, int conditionRequired, int userFunction, Handle prefill);
  Outcome CreateFunctionACIGroup(const std::string& name, const std::string& description,
                                 Handle prefill);
  Outcome CreateCondition(const std::string& name, const std::string& predicate, int preDefined,
                          Handle prefill);

  // ---- the published operations ----
  Outcome Run(const Call& call);

 private:
  struct Identity {
    std::string text;
    Id entity = 0;  // only for the empty text
    friend bool operator==(const Identity&, const Identity&) = default;
    friend bool operator<(const Identity& a, const Identity& b) {
      return a.text != b.text ? a.text < b.text : a.entity < b.entity;
    }
  };
  struct Identifiers {
    std::string entity;
    std::string function;
  };

  Entity& Mut(Id entity) { return entities_.at(entity); }
  Id Make(Kind kind);
  static bool IsReference(Kind kind);
  static Kind InstanceKindOf(Kind referenceKind);
  std::string Read(Id entity, const std::string& attribute) const;  // "" when unset or deleted
  void Write(Id entity, const std::string& attribute, const std::string& text);
  void ApplyCreation(Id entity, const std::vector<std::pair<std::string, std::string>>& values);
  std::string IdentifierOf(Id entity) const;
  Identity IdentityOf(Id entity) const;

  // Codes and flags.
  static std::string Encode(const std::vector<std::string>& names, std::int64_t code);
  static int Decode(const std::vector<std::string>& names, const std::string& text);
  Outcome ReadCode(Id entity, const char* attribute, const std::vector<std::string>& names) const;
  Outcome WriteCode(Id entity, const char* attribute, const std::vector<std::string>& names,
                    std::int64_t code);
  static std::string YN(std::int64_t flag);
  int Flag(Id entity, const std::string& attribute) const;

  // The walks of the client core's lists.
  std::vector<Id> Instances(Id reference) const;    // the instances under it, in creation order
  std::vector<Id> Connections(Id reference) const;  // the connections under it
  std::vector<Id> AggregateItems(Id self, const std::vector<Handle>& items);
  std::vector<Id> AggregatedReferences(Id self, Iface iface) const;
  std::vector<Id> ReversedAnswering(const std::vector<Id>& entities, Iface iface) const;
  void FilterByCode(std::vector<Id>& list, std::int64_t filter, const char* attribute,
                    const std::vector<std::string>& names) const;
  void RemoveInstancesWhoseView(Id self, Iface iface, const std::vector<Handle>& given);
  void DeleteThroughTransaction(const std::vector<Id>& doomed);
  void DeleteClosure(const std::vector<Id>& roots);
  Id OwnerOf(Id entity) const;
  Id CreateReference(Kind kind, const char* type,
                     const std::vector<std::pair<std::string, std::string>>& values);
  Identifiers Resolve(const std::string& entityName, const std::string& functionName) const;

  // Operations with more than a line of rules.
  Outcome AddCondition(const Call& call);
  Outcome RemoveMembers(const Call& call, Iface kindOfMember);
  Outcome RemoveAuthorization(const Call& call);
  Outcome AddGrantees(Id self, const std::vector<Handle>& given);
  Outcome AddGrantee(const Call& call);
  Outcome RemoveGrantee(const Call& call);
  std::set<Identity> LinkedIdentities(Id self) const;
  void Link(Id self, const std::vector<Id>& grantees);
  Outcome Clone(const Call& call);
  Outcome CreateACIGroup(const Call& call);

  std::map<Id, Entity> entities_;
  Id lastId_ = 0;
  bool transaction_ = true;
  std::optional<Dictionary> dictionary_;
  std::set<std::string> withdrawn_;
};

// Upper-case hexadecimal, two digits a byte.
std::string Hex(const std::vector<unsigned char>& bytes);

}  // namespace quorvane::fuzz
