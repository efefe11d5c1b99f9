// The embedded client core, through the platform's interfaces: entity lists, deletion through the
// transaction, modeler keys on every guarded operation, the attribute manager, types and creation
// services, link collections, the dictionary and the people-organization objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosDictionaryServices.h"
#include "platform/PLMIPosPeopleOrganization.h"
#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBBinary.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMClientCoreKeys.h"
#include "platform/ZEBPLMTypes.h"
#include "platform/ZEBString.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/support/LiveObjectCheck.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zeb::standin::AllocationFaults;
using zeb::standin::AttributeSpec;
using zeb::standin::Bytes;
using zeb::standin::ClientCoreSession;
using zeb::standin::DictionarySpec;
using zeb::standin::EntityKind;
using zeb::standin::LiveKind;
using zeb::standin::LiveObjects;
using zeb::standin::LookupMiss;
using zeb::standin::RawValue;
using zeb::standin::ScopedAllocationFault;
using zeb::standin::Seconds;
using zeb::standin::Texts;
using zeb::standin::TypeSpec;

using SpecVar = ZEBVar<ZEBIPLMClientCoreSpecializedEntity>;
using CoreVar = ZEBVar<ZEBIPLMClientCoreEntity>;
using RefVar = ZEBVar<ZEBIPLMClientCoreReference>;
using InstVar = ZEBVar<ZEBIPLMClientCoreInstance>;
using CnxVar = ZEBVar<ZEBIPLMClientCoreConnection>;
using TxVar = ZEBVar<ZEBIPLMClientCoreTransaction>;
using LinkVar = ZEBVar<ZEBILinkableObject>;
using EntityList = ZEBListPtrZEBIPLMClientCoreSpecializedEntity;
using Registration = ZEBPLMClientCoreKeyRegistration;
using AuthorizedValue = ZEBPLMClientCoreAuthorizedValue;
using AttrMgr = ZEBPLMClientCoreAttrMgr;

// Exercises the embedded client core through the platform interfaces and compares its answers with
// what the host session reports. ClientCoreWorld opens a session, declares the test types,
// registers one key for the packages in use and keeps entities under short names; its helpers turn
// lists and links back into those names for comparison. Derived fixtures add an entity tree,
// refused keys, revocable registrations or failing allocations. Session, types and registrations
// have to be in place before entities are opened, and a reference handed out through a raw pointer
// must be released once, mostly by attaching it to a smart variable.
constexpr const char* kPackage = "QvClientCoreTest";
const char* const kBuiltInPackages[] = {"PLMPosAuthACI", "PLMPosCondition", "PLMPosOrganization",
                                        "PLMPosProject", "PLMPosPerson"};

// ---- the test data model ----

AttributeSpec Attr(const char* name, AttrTypes type, bool multiValued = false,
                   std::vector<std::string> authorized = {}) {
  AttributeSpec spec;
  spec.name = name;
  spec.type = type;
  spec.multiValued = multiValued;
  spec.authorizedValues = std::move(authorized);
  return spec;
}

TypeSpec Type(const char* name, EntityKind kind, std::vector<AttributeSpec> attributes) {
  // The package is fixed to kPackage, so guarded access to these types depends on a registration
  // under that name. The late type is the name with a prefix: "QvTestItemInst" gives
  // "PCCMemQvTestItemInst", which is what IsA returns and what the live-object counts are kept
  // under.
  TypeSpec spec;
  spec.name = name;
  spec.package = kPackage;
  spec.lateType = std::string("PCCMem") + name;
  spec.kind = kind;
  spec.attributes = std::move(attributes);
  return spec;
}

// QvTestItemRef (on QvTestBaseRef) carries one attribute of every type code, a multi-valued text
// and a text with authorized values; its instances are QvTestItemInst.
void DeclareTestTypes(ClientCoreSession& session) {
  // QvTestItemRef names this type as its base and the next one as its instance type. Q_base
  // therefore reaches the item by inheritance, while Q_note belongs to the instances and is not
  // found on the item itself.
  session.DeclareType(
      Type("QvTestBaseRef", EntityKind::Reference, {Attr("Q_base", ZEBAttrString)}));
  session.DeclareType(
      Type("QvTestItemInst", EntityKind::Instance, {Attr("Q_note", ZEBAttrString)}));
  TypeSpec item = Type(
      "QvTestItemRef", EntityKind::Reference,
      {Attr("Q_text", ZEBAttrString), Attr("Q_int", ZEBAttrInteger), Attr("Q_bytes", ZEBAttrBinary),
       Attr("Q_real", ZEBAttrReal), Attr("Q_when", ZEBAttrDate), Attr("Q_flag", ZEBAttrBoolean),
       Attr("Q_tags", ZEBAttrString, true),
       Attr("Q_colour", ZEBAttrString, false, {"Red", "Green"})});
  item.baseType = "QvTestBaseRef";
  item.instanceType = "QvTestItemInst";
  session.DeclareType(item);
  TypeSpec link = Type("QvTestLinkCnx", EntityKind::Connection, {Attr("Q_note", ZEBAttrString)});
  link.linkCollections = {"Q_targets", "Q_spare"};
  session.DeclareType(link);
}

// ---- helpers ----

std::int64_t Live(LiveKind kind, const std::string& name) {
  // Matches kind and exact class name. A class without a row counts as 0, so callers can subtract
  // two readings without treating a missing row apart.
  for (const auto& row : LiveObjects::Snapshot()) {
    if (row.kind == kind && row.className == name) return row.live;
  }
  return 0;
}

// The count of a component, read without changing it.
std::uint32_t Refs(ZEBBaseUnknown* object) {
  // Release returns the count that is left after taking back the AddRef. An object with two
  // references goes to 3 and returns 2. The object must be alive, and the number holds until the
  // next handle is made or dropped.
  object->AddRef();
  return object->Release();
}

ZEBBaseUnknown* BaseOf(ZEBBaseUnknown* object) {
  // Goes to the base interface because its pointer is the identity of a component, while pointers
  // to its other interfaces may differ. The smart variable ends with this statement, so the result
  // holds no reference: the caller has to keep the object alive in some other way.
  return ZEBCast<ZEBBaseUnknown>(object).Get();
}

ZEBBinary BinaryOf(const Bytes& bytes) {
  return ZEBBinary(static_cast<int>(bytes.size()), bytes.data());
}

Bytes BytesOf(const ZEBBinary& binary) {
  // A null array becomes an empty byte list, and the length is not added to a null pointer.
  const unsigned char* first = binary.getArray();
  return first ? Bytes(first, first + binary.getLength()) : Bytes();
}

Bytes BytesOf(const ZEBDbBinary& binary) {
  const unsigned char* first = binary.getArray();
  return first ? Bytes(first, first + binary.getLength()) : Bytes();
}

// Typed access by type code. TypedGet starts from the value given (of that type) and gives back
// what the manager left in its output.
HRESULT TypedSet(AttrMgr& manager, AttrTypes type, const ZEBString& name, const RawValue& value) {
  // The value must hold the C++ type that belongs to the type code, since std::get throws on
  // another alternative. There is no default branch: a code outside the six falls through to
  // E_NOTIMPL, which no test expects and which therefore shows up as a failure.
  switch (type) {
    case ZEBAttrString:
      return manager.SetString(name, ZEBUnicodeString(std::get<std::string>(value)));
    case ZEBAttrInteger:
      return manager.SetInteger(name, std::get<std::int32_t>(value));
    case ZEBAttrBinary:
      return manager.SetBinary(name, BinaryOf(std::get<Bytes>(value)));
    case ZEBAttrReal:
      return manager.SetDouble(name, std::get<double>(value));
    case ZEBAttrDate:
      return manager.SetDate(name, ZEBTime(std::get<Seconds>(value).count));
    case ZEBAttrBoolean:
      return manager.SetBoolean(name, std::get<bool>(value) ? 1 : 0);
  }
  return E_NOTIMPL;
}

HRESULT TypedGet(AttrMgr& manager, AttrTypes type, const ZEBString& name, RawValue& value) {
  // A case loads the incoming value into a local of the platform's type, passes that to the
  // manager and converts it back whatever the result was. A failing call that wrote nothing thus
  // gives back the value it was handed, and a stray write becomes visible to the caller.
  HRESULT result = E_NOTIMPL;
  switch (type) {
    case ZEBAttrString: {
      ZEBUnicodeString out(std::get<std::string>(value));
      result = manager.GetString(name, out);
      value = out.Str();
      break;
    }
    case ZEBAttrInteger: {
      int out = std::get<std::int32_t>(value);
      result = manager.GetInteger(name, out);
      value = std::int32_t{out};
      break;
    }
    case ZEBAttrBinary: {
      ZEBBinary out = BinaryOf(std::get<Bytes>(value));
      result = manager.GetBinary(name, out);
      value = BytesOf(out);
      break;
    }
    case ZEBAttrReal: {
      double out = std::get<double>(value);
      result = manager.GetDouble(name, out);
      value = out;
      break;
    }
    case ZEBAttrDate: {
      ZEBTime out(std::get<Seconds>(value).count);
      result = manager.GetDate(name, out);
      value = Seconds{out.Gettime_t()};
      break;
    }
    case ZEBAttrBoolean: {
      // Converting back turns any nonzero value into true, so a boolean sentinel has to be the
      // opposite of the value to be read. kTypedCases pairs true with false and false with true
      // for this reason.
      ZEBBoolean out = std::get<bool>(value) ? 1 : 0;
      result = manager.GetBoolean(name, out);
      value = out != 0;
      break;
    }
  }
  return result;
}

// Every operation of the attribute manager, each on the attribute of QvTestItemRef where it
// succeeds under a registered key once the entity holds kStoredValues. `touched` tells whether
// the operation wrote its output.
struct ManagerOp {
  const char* name;
  const char* attribute;
  // The entity is passed for SetAuthorizedValue, which has to name the owner of the value; the
  // other operations ignore it. Operations without an output leave the flag alone, so the caller
  // must set it to false before the call.
  std::function<HRESULT(AttrMgr&, const ZEBString&, ZEBIPLMClientCoreSpecializedEntity*, bool&)>
      run;
};

// Marks a binary output that was not written. It differs in length and content from the stored
// bytes 1 and 2, so a successful read is seen as a change.
const unsigned char kSentinelByte = 0xEE;

const std::vector<ManagerOp>& ManagerOps() {
  // A getter starts from a value that differs from the stored one, such as 424242 against 11 or
  // 0.125 against 1.25, and reports a write when the two are no longer equal. Giving kStoredValues
  // one of these starting values would make a successful read look like an untouched output.
  static const std::vector<ManagerOp> ops = {
      {"GetString", "Q_text",
       [](AttrMgr& m, const ZEBString& n, auto*, bool& touched) {
         ZEBUnicodeString out("untouched");
         const HRESULT result = m.GetString(n, out);
         touched = out.Str() != "untouched";
         return result;
       }},
      {"SetString", "Q_text",
       [](AttrMgr& m, const ZEBString& n, auto*, bool&) { return m.SetString(n, "written"); }},
      {"GetInteger", "Q_int",
       [](AttrMgr& m, const ZEBString& n, auto*, bool& touched) {
         int out = 424242;
         const HRESULT result = m.GetInteger(n, out);
         touched = out != 424242;
         return result;
       }},
      {"SetInteger", "Q_int",
       [](AttrMgr& m, const ZEBString& n, auto*, bool&) { return m.SetInteger(n, 7); }},
      {"GetDouble", "Q_real",
       [](AttrMgr& m, const ZEBString& n, auto*, bool& touched) {
         double out = 0.125;
         const HRESULT result = m.GetDouble(n, out);
         touched = out != 0.125;
         return result;
       }},
      {"SetDouble", "Q_real",
       [](AttrMgr& m, const ZEBString& n, auto*, bool&) { return m.SetDouble(n, 2.5); }},
      {"GetBoolean", "Q_flag",
       [](AttrMgr& m, const ZEBString& n, auto*, bool& touched) {
         // Neither 0 nor 1, so a read of the stored false is noticed too: the output goes from 2
         // to 0.
         ZEBBoolean out = 2;
         const HRESULT result = m.GetBoolean(n, out);
         touched = out != 2;
         return result;
       }},
      {"SetBoolean", "Q_flag",
       [](AttrMgr& m, const ZEBString& n, auto*, bool&) { return m.SetBoolean(n, 1); }},
      {"GetBinary", "Q_bytes",
       [](AttrMgr& m, const ZEBString& n, auto*, bool& touched) {
         ZEBBinary out(1, &kSentinelByte);
         const HRESULT result = m.GetBinary(n, out);
         touched = !(out == ZEBBinary(1, &kSentinelByte));
         return result;
       }},
      {"SetBinary", "Q_bytes",
       [](AttrMgr& m, const ZEBString& n, auto*, bool&) {
         return m.SetBinary(n, BinaryOf({9, 9, 9}));
       }},
      {"GetDate", "Q_when",
       [](AttrMgr& m, const ZEBString& n, auto*, bool& touched) {
         ZEBTime out(777);
         const HRESULT result = m.GetDate(n, out);
         touched = out.Gettime_t() != 777;
         return result;
       }},
      {"SetDate", "Q_when",
       [](AttrMgr& m, const ZEBString& n, auto*, bool&) { return m.SetDate(n, ZEBTime(86400)); }},
      {"Reset", "Q_text", [](AttrMgr& m, const ZEBString& n, auto*, bool&) { return m.Reset(n); }},
      {"IsValuated", "Q_text",
       [](AttrMgr& m, const ZEBString& n, auto*, bool&) { return m.IsValuated(n); }},
      {"GetAuthorizedValue", "Q_colour",
       [](AttrMgr& m, const ZEBString& n, auto*, bool& touched) {
         // The manager hands out an object that belongs to the caller. Whether it came is noted
         // before it is deleted, and deleting the null of a refused call does nothing.
         AuthorizedValue* out = nullptr;
         const HRESULT result = m.GetAuthorizedValue(n, out);
         touched = out != nullptr;
         delete out;
         return result;
       }},
      {"SetAuthorizedValue", "Q_colour",
       [](AttrMgr& m, const ZEBString& n, ZEBIPLMClientCoreSpecializedEntity* owner, bool&) {
         // Passes the attribute name on into the authorized value, so that a wrong name reaches
         // the manager identically on both sides and the answer is about the name, not about a
         // mismatch. "Green" is one of the two values declared for Q_colour and differs from the
         // stored "Red".
         return m.SetAuthorizedValue(n, AuthorizedValue(owner, n.CastToCharPtr(), "Green"));
       }},
  };
  return ops;
}

// Covers the attributes the manager operations work on, plus the multi-valued Q_tags. Values and
// Stored both walk this table from front to back, so their results can be compared position by
// position.
const std::pair<const char*, RawValue> kStoredValues[] = {
    {"Q_text", std::string("stored")}, {"Q_int", std::int32_t{11}},
    {"Q_bytes", Bytes{1, 2}},          {"Q_real", 1.25},
    {"Q_when", Seconds{1000}},         {"Q_flag", false},
    {"Q_colour", std::string("Red")},  {"Q_tags", Texts{"x", "y"}},
};

// Objects of their own that pose as client-core objects of no session.
class ForeignEntity final : public ZEBIPLMClientCoreSpecializedEntity {
 public:
  // Gives a null core with its failure. Objects of this class are made with new and adopted by
  // Attach, and their use is to stand in a deletion list that must then be refused as a whole.
  HRESULT GetCoreEntity(const ZEBUnicodeString&, ZEBIPLMClientCoreEntity*& oCore) override {
    oCore = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetView(const IID&, void** oView) override {
    *oView = nullptr;
    return E_NOINTERFACE;
  }
};

// A parent that no session made. Creating a connection or an instance under it is expected to give
// E_INVALIDARG.
class ForeignReference final : public ZEBIPLMClientCoreReference {
 public:
  HRESULT ListAggregated(EntityList&, const int&, const int&, const int&) override {
    return E_NOTIMPL;
  }
  HRESULT ListUsingInstances(EntityList&) override { return E_NOTIMPL; }
};

// A transaction that exists but is not the current one. A creation that is given it must fail,
// with the code left open.
class ForeignTransaction final : public ZEBIPLMClientCoreTransaction {
 public:
  HRESULT DeleteEntities(const EntityList&) override { return E_NOTIMPL; }
};

// ---- the world: the test types, a key for the packages in use, named entities ----

class ClientCoreWorld : public ::testing::Test {
 public:
  ClientCoreWorld() {
    // The session has to exist before types can be declared in it. The key is ready here because
    // members are initialised before this body runs. It is registered for kPackage and the five
    // built-in packages, six registrations in all, and helpers such as Core rely on that.
    session_.emplace();
    DeclareTestTypes(*session_);
    registrations_.push_back(std::make_unique<Registration>(kPackage, key_));
    for (const char* package : kBuiltInPackages) {
      registrations_.push_back(std::make_unique<Registration>(package, key_));
    }
  }

  // Dereferences the optional, so it must not be called while the session is closed, as it is for
  // a stretch in the test that resets it.
  ClientCoreSession& Session() { return *session_; }

  ZEBBaseUnknown_var Name(const std::string& name, ZEBBaseUnknown_var entity) {
    // The table holds a reference of its own, which keeps the component alive even after the
    // entity was deleted, until Forget drops the entry. Names are not checked for repetition: with
    // two equal names, E finds the older one.
    named_.emplace_back(name, entity);
    return entity;
  }
  ZEBBaseUnknown_var Ref(const std::string& name, const std::string& type,
                         const zeb::standin::AttributeValues& values = {}) {
    return Name(name, Session().CreateReference(type, values));
  }
  ZEBBaseUnknown_var Inst(const std::string& name, const std::string& parent,
                          const std::string& reference) {
    // Parent and reference are looked up by name, so both must have been named earlier. The host
    // call takes no key and works whatever is registered.
    return Name(name, Session().CreateInstance(E(parent), E(reference)));
  }
  ZEBBaseUnknown_var Cnx(const std::string& name, const std::string& parent,
                         const std::string& type) {
    return Name(name, Session().CreateConnection(E(parent), type));
  }
  // The security objects: an ACI with an authorization, a condition, and three grantees.
  void AddSecurityObjects() {
    // Made in the order of need: aci before the connection and the instance that lie under it,
    // cond before its instance. The V_id texts are what the people interfaces later return as
    // identifiers, so a walk over grantees yields "ACME" and "jdoe", not the table names org and
    // person.
    Ref("aci", "PLMPosAuthACIRef", {{"V_id", std::string("ACI1")}});
    Cnx("auth", "aci", "PLMPosAuthorizationCnx");
    Ref("cond", "PLMPosConditionRef", {{"V_id", std::string("C1")}});
    Inst("condInst", "aci", "cond");
    Ref("org", "PLMPosOrganizationRef", {{"V_id", std::string("ACME")}});
    Ref("person", "PLMPosPersonRef", {{"V_id", std::string("jdoe")}});
    Ref("project", "PLMPosProjectRef", {{"V_id", std::string("P1")}});
  }

  ZEBBaseUnknown_var E(const std::string& name) const {
    for (const auto& [entry, entity] : named_) {
      if (entry == name) return entity;
    }
    // An unknown name fails the test but does not stop it: the calls that follow receive a null
    // entity.
    ADD_FAILURE() << "no entity named " << name;
    return nullptr;
  }
  void Forget(const std::string& name) {
    // Drops the fixture's reference along with the name. Tests that watch an entity's last handle
    // need this, since the table would otherwise keep the component alive.
    std::erase_if(named_, [&](const auto& entry) { return entry.first == name; });
  }
  std::string NameOf(ZEBBaseUnknown* object) const {
    if (!object) return "null";
    // The table stores base pointers while lists hand out other interfaces of the same component,
    // so both are brought to the base before comparing. Null gives "null" and an unknown entity
    // "?", which makes a wrong element readable in the failure text.
    ZEBBaseUnknown* base = BaseOf(object);
    for (const auto& [name, entity] : named_) {
      if (entity.Get() == base) return name;
    }
    return "?";
  }
  std::vector<std::string> Names(const std::vector<ZEBBaseUnknown_var>& entities) const {
    std::vector<std::string> names;
    for (const auto& entity : entities) names.push_back(NameOf(entity.Get()));
    return names;
  }
  // The names of the list's elements from `from` on, releasing each one's reference.
  std::vector<std::string> Take(EntityList& list, int from = 1) const {
    std::vector<std::string> names;
    // Positions count from 1. Attach adopts the reference that came with the element and releases
    // it at the end of the turn. Elements before the starting position were put in by the test
    // without a reference, and releasing them would take away one that belongs to somebody else.
    for (int position = from; position <= list.Size(); ++position) {
      SpecVar held = SpecVar::Attach(list[position]);
      names.push_back(NameOf(held.Get()));
    }
    // The pointers left in the list no longer own anything after the loop, so they are cleared
    // before the list can be read again.
    list.RemoveAll();
    return names;
  }

  static SpecVar Spec(const ZEBBaseUnknown_var& entity) {
    return ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(entity);
  }
  CoreVar Core(const ZEBBaseUnknown_var& entity) const {
    CoreVar core;
    SpecVar spec = Spec(entity);
    // Opens the core under the fixture's key and records a failure if that is refused, for
    // instance for a deleted entity. A null entity skips the call and gives a null core.
    if (spec) {
      EXPECT_EQ(spec->GetCoreEntity(key_, core.Put()), S_OK);
    }
    return core;
  }
  RefVar RefView(const std::string& name) const {
    // The kind interfaces are answered by the core entity, not by the specialized one, hence the
    // detour through Core. An entity of another kind gives a null view.
    return ZEBCast<ZEBIPLMClientCoreReference>(Core(E(name)));
  }
  InstVar InstView(const std::string& name) const {
    return ZEBCast<ZEBIPLMClientCoreInstance>(Core(E(name)));
  }
  CnxVar CnxView(const std::string& name) const {
    return ZEBCast<ZEBIPLMClientCoreConnection>(Core(E(name)));
  }
  LinkVar Linkable(const std::string& name) const { return ZEBCast<ZEBILinkableObject>(E(name)); }

  std::vector<std::string> Children(const std::string& name, int kinds) const {
    EntityList list;
    RefVar reference = RefView(name);
    // The kinds argument combines selector flags. Tests that pass 5 get instances and connections
    // together, in the order they were created.
    EXPECT_EQ(reference->ListAggregated(list, ZEBListDirectChildren, kinds, ZEBListNoFilter), S_OK);
    return Take(list);
  }
  std::vector<std::string> UsingInstances(const std::string& name) const {
    EntityList list;
    EXPECT_EQ(RefView(name)->ListUsingInstances(list), S_OK);
    return Take(list);
  }
  // A link collection as the connection view gives it, position by position.
  std::vector<std::string> Targets(const std::string& connection,
                                   const ZEBUnicodeString& collection) const {
    CnxVar view = CnxView(connection);
    // Starts at -1 so that a failing CountTargets leaves the loop below without a turn. Positions
    // then run from 1 to the count, and a null target keeps its place as "null", so a hole cannot
    // shorten the result unnoticed.
    int count = -1;
    EXPECT_EQ(view->CountTargets(collection, key_, count), S_OK);
    std::vector<std::string> names;
    for (int position = 1; position <= count; ++position) {
      LinkVar target;
      EXPECT_EQ(view->GetTarget(collection, position, key_, target.Put()), S_OK);
      SpecVar entity;
      if (target) {
        EXPECT_EQ(target->GetLinkedEntity(entity.Put()), S_OK);
      }
      names.push_back(NameOf(entity.Get()));
    }
    return names;
  }
  std::vector<std::string> HostTargets(const std::string& connection,
                                       const std::string& collection) const {
    // The same collection as the host sees it, read without a key. It stays readable when a key
    // has been refused, and so shows whether a refused call changed something.
    return Names(session_->LinkTargets(E(connection), collection));
  }

  HRESULT DeleteViews(const std::vector<SpecVar>& entities) const {
    TxVar transaction;
    // With no current transaction the failure is returned before a list is built.
    const HRESULT current = ZEBPLMClientCore::GetCurrent(transaction.Put());
    if (FAILED(current)) return current;
    EntityList list;
    // The list stores plain pointers and counts nothing, so the vector of handles must outlive the
    // call below. That also means the list does not keep a deleted entity alive once the handles
    // are gone.
    for (const SpecVar& entity : entities) list.Append(entity.Get());
    return transaction->DeleteEntities(list);
  }
  HRESULT Delete(std::initializer_list<const char*> names) const {
    std::vector<SpecVar> entities;
    for (const char* name : names) entities.push_back(Spec(E(name)));
    return DeleteViews(entities);
  }
  bool IsDeleted(const std::string& name) const { return session_->IsDeleted(E(name)); }

  // The entity's values of the attributes of kStoredValues, and those values themselves.
  std::vector<std::optional<RawValue>> Values(const std::string& name) const {
    std::vector<std::optional<RawValue>> values;
    for (const auto& [attribute, value] : kStoredValues) {
      // An attribute without a value takes its place as an empty optional, so the result keeps its
      // length and a value that was lost or added shows at its own position.
      values.push_back(session_->Read(E(name), attribute));
    }
    return values;
  }
  static std::vector<std::optional<RawValue>> Stored() {
    std::vector<std::optional<RawValue>> values;
    for (const auto& [attribute, value] : kStoredValues) values.emplace_back(value);
    return values;
  }

  ZEBIType_var KnowledgeType(const char* name) const {
    ZEBIType_var type;
    EXPECT_EQ(ZEBCkePLMNavPublicServices::RetrieveKnowledgeType(name, type), S_OK) << name;
    return type;
  }

  // Optional, so that a test can close the session while names, views and managers live on. At the
  // end of a test, members go in reverse order: the named entities, the registrations, the key and
  // last the session.
  std::optional<ClientCoreSession> session_;
  ZEBUnicodeString key_ = ZEBPLMClientCoreKeyCreation();
  std::vector<std::unique_ptr<Registration>> registrations_;
  std::vector<std::pair<std::string, ZEBBaseUnknown_var>> named_;
};

// A tree of test entities, made in this order:
//   A, B, C, D           references
//   i1, c1, i2, c2, i3   under A; i1 and i3 instantiate B, i2 C
//   iD                   under D, an instance of B made between i1 and i3
//   cB                   under B
//   c1 "Q_targets" holds i1, i2, i1; c2 "Q_targets" holds i3, B
class ClientCoreTree : public ClientCoreWorld {
 public:
  ClientCoreTree() {
    // The references come first because the lines below use them as parents and as instantiated
    // references. Under A, instances and connections then alternate, so a listing that grouped
    // them by kind would differ from i1, c1, i2, c2, i3.
    for (const char* name : {"A", "B", "C", "D"}) Ref(name, "QvTestItemRef");
    Inst("i1", "A", "B");
    Cnx("c1", "A", "QvTestLinkCnx");
    Inst("iD", "D", "B");
    Inst("i2", "A", "C");
    Cnx("c2", "A", "QvTestLinkCnx");
    Inst("i3", "A", "B");
    Cnx("cB", "B", "QvTestLinkCnx");
    // i1 is linked twice, with i2 between, so deleting it has to take out two separate positions
    // and leave i2. c2 mixes an instance with a reference, and both go when B is deleted.
    for (const char* target : {"i1", "i2", "i1"}) Session().Link(E("c1"), "Q_targets", E(target));
    for (const char* target : {"i3", "B"}) Session().Link(E("c2"), "Q_targets", E(target));
  }

  void ExpectDeleted(std::initializer_list<const char*> deleted,
                     std::initializer_list<const char*> alive) const {
    for (const char* name : deleted) EXPECT_TRUE(IsDeleted(name)) << name;
    for (const char* name : alive) EXPECT_FALSE(IsDeleted(name)) << name;
  }
};

// ---- children and instances ----

TEST_F(ClientCoreTree, ListAggregatedAppendsDirectChildrenInCreationOrder) {
  struct Case {
    const char* reference;
    int kinds;
    std::vector<std::string> children;
  };
  // An empty answer is a success as well: D has no connection and C has no children, and both rows
  // still expect S_OK with nothing appended.
  const Case cases[] = {
      {"A", ZEBListInstances, {"i1", "i2", "i3"}},
      {"A", ZEBListConnections, {"c1", "c2"}},
      {"A", ZEBListInstances | ZEBListConnections, {"i1", "c1", "i2", "c2", "i3"}},
      {"B", ZEBListInstances | ZEBListConnections, {"cB"}},
      {"D", ZEBListInstances, {"iD"}},
      {"D", ZEBListConnections, {}},
      {"C", ZEBListInstances | ZEBListConnections, {}},
  };
  // Holds D while the lists point at it without a reference of their own. Its place at the front
  // also shows that a call appends and does not replace what the list already held.
  SpecVar kept = Spec(E("D"));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.reference << " kinds " << c.kinds);
    EntityList list;
    list.Append(kept.Get());  // counts nothing: the call must append after it
    ASSERT_EQ(
        RefView(c.reference)->ListAggregated(list, ZEBListDirectChildren, c.kinds, ZEBListNoFilter),
        S_OK);
    ASSERT_GE(list.Size(), 1);
    EXPECT_EQ(list[1], kept.Get());
    EXPECT_EQ(Take(list, 2), c.children);
  }
}

TEST_F(ClientCoreTree, ListAggregatedRefusesOtherSelectorsAndAppendsNothing) {
  struct Case {
    int depth, kinds, filter;
  };
  // The rows move one selector at a time away from a usable call: the depth to 0, 2 or -1, the
  // kinds to values such as 0, 2 or 8, the filter to 1 or -1. Kinds of 7 is refused although it
  // contains 5, so surplus bits are an error and are not ignored.
  const Case cases[] = {{0, 5, 0}, {2, 5, 0}, {-1, 1, 0}, {1, 0, 0}, {1, 2, 0}, {1, 3, 0},
                        {1, 8, 0}, {1, 7, 0}, {1, -1, 0}, {1, 1, 1}, {1, 4, -1}};
  RefVar a = RefView("A");
  SpecVar kept = Spec(E("D"));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.depth << "/" << c.kinds << "/" << c.filter);
    EntityList list;
    list.Append(kept.Get());
    EXPECT_EQ(a->ListAggregated(list, c.depth, c.kinds, c.filter), E_INVALIDARG);
    EXPECT_EQ(Take(list, 2), std::vector<std::string>{});
  }
}

TEST_F(ClientCoreTree, UsingInstancesAndInstanceOfAnswerEachOther) {
  // iD lies under D and still stands between i1 and i3: the using instances come in creation order
  // across parents, not parent by parent.
  EXPECT_THAT(UsingInstances("B"), ElementsAre("i1", "iD", "i3"));  // wherever aggregated
  EXPECT_THAT(UsingInstances("C"), ElementsAre("i2"));
  EXPECT_THAT(UsingInstances("A"), IsEmpty());
  const std::pair<const char*, const char*> instances[] = {
      {"i1", "B"}, {"iD", "B"}, {"i3", "B"}, {"i2", "C"}};
  // Reads the relation backwards from the instance, once through its core view and once through
  // the host, so the two directions and both sides have to agree.
  for (const auto& [instance, reference] : instances) {
    SpecVar of;
    EXPECT_EQ(InstView(instance)->GetInstanceOf(of.Put()), S_OK) << instance;
    EXPECT_EQ(NameOf(of.Get()), reference) << instance;
    EXPECT_EQ(NameOf(Session().InstanceOf(E(instance)).Get()), reference) << instance;
  }
}

TEST_F(ClientCoreTree, InstancesAndConnectionsGiveTheReferenceTheyAreUnder) {
  const std::pair<const char*, const char*> instances[] = {
      {"i1", "A"}, {"i2", "A"}, {"i3", "A"}, {"iD", "D"}};
  for (const auto& [instance, parent] : instances) {
    SpecVar under;
    EXPECT_EQ(InstView(instance)->GetAggregatingReference(under.Put()), S_OK) << instance;
    EXPECT_EQ(NameOf(under.Get()), parent) << instance;
  }
  const std::pair<const char*, const char*> connections[] = {{"c1", "A"}, {"c2", "A"}, {"cB", "B"}};
  for (const auto& [connection, parent] : connections) {
    SpecVar owner;
    EXPECT_EQ(CnxView(connection)->GetOwnerReference(owner.Put()), S_OK) << connection;
    EXPECT_EQ(NameOf(owner.Get()), parent) << connection;
  }
  // The answer holds a reference for the caller.
  ZEBBaseUnknown* a = E("A").Get();
  const std::uint32_t before = Refs(a);
  InstVar i1 = InstView("i1");
  // A raw pointer, so that no smart variable releases the answer before the count is read. The
  // instance view was opened after the first count, yet the count of A rises by exactly 1: that
  // view itself holds nothing on the parent.
  ZEBIPLMClientCoreSpecializedEntity* under = nullptr;
  ASSERT_EQ(i1->GetAggregatingReference(under), S_OK);
  EXPECT_EQ(Refs(a), before + 1);
  under->Release();
  EXPECT_EQ(Refs(a), before);
}

TEST_F(ClientCoreTree, OwnerLookupsOfDeletedEntitiesGiveNothing) {
  // The views are opened before the deletion, because a core entity can no longer be obtained from
  // a deleted one.
  InstVar i2 = InstView("i2");
  CnxVar c1 = CnxView("c1");
  InstVar iD = InstView("iD");
  CnxVar cB = CnxView("cB");
  ASSERT_EQ(Delete({"A", "cB"}), S_OK);  // A takes i2 and c1 with it
  SpecVar found;
  EXPECT_EQ(i2->GetAggregatingReference(found.Put()), E_ZEB_ENTITY_DELETED);
  EXPECT_FALSE(found);
  EXPECT_EQ(c1->GetOwnerReference(found.Put()), E_ZEB_ENTITY_DELETED);
  EXPECT_FALSE(found);
  // The parent B still lives here, so the error comes from the connection's own deletion. For i2
  // and c1 above, the parent was the entity named in the call and took them along.
  EXPECT_EQ(cB->GetOwnerReference(found.Put()), E_ZEB_ENTITY_DELETED);
  EXPECT_FALSE(found);
  EXPECT_EQ(iD->GetAggregatingReference(found.Put()), S_OK);  // under D, which lives on
  EXPECT_EQ(NameOf(found.Get()), "D");
}

TEST_F(ClientCoreTree, EveryListedElementHoldsAReferenceForTheCaller) {
  ZEBBaseUnknown* i1 = E("i1").Get();
  const std::uint32_t before = Refs(i1);
  EntityList list;
  ASSERT_EQ(RefView("A")->ListAggregated(list, ZEBListDirectChildren, 5, ZEBListNoFilter), S_OK);
  // Appends to the same list: five children of A, then i1, iD and i3. i1 stands in it at two
  // positions with one reference for each, and Take has to give back both to reach the first count
  // again.
  ASSERT_EQ(RefView("B")->ListUsingInstances(list), S_OK);
  EXPECT_EQ(Refs(i1), before + 2);  // listed once by each call
  Take(list);
  EXPECT_EQ(Refs(i1), before);
}

// ---- deletion through the transaction ----

TEST_F(ClientCoreTree, ADeletedInstanceLeavesEveryListAtOnce) {
  const std::size_t entities = Session().EntityCount();
  ASSERT_EQ(Delete({"i1"}), S_OK);
  EXPECT_EQ(Session().EntityCount(), entities - 1);
  ExpectDeleted({"i1"}, {"A", "B", "i2", "i3", "iD", "c1"});
  // Children, host lists, using instances and link collections are read one after the other, since
  // a deletion has to take i1 out of each of them. The order of what remains is unchanged.
  EXPECT_THAT(Children("A", 5), ElementsAre("c1", "i2", "c2", "i3"));
  EXPECT_THAT(Names(Session().Instances(E("A"))), ElementsAre("i2", "i3"));
  EXPECT_THAT(UsingInstances("B"), ElementsAre("iD", "i3"));
  EXPECT_THAT(Names(Session().UsingInstances(E("B"))), ElementsAre("iD", "i3"));
  EXPECT_THAT(Targets("c1", "Q_targets"), ElementsAre("i2"));  // both links went
  EXPECT_THAT(HostTargets("c1", "Q_targets"), ElementsAre("i2"));
}

TEST_F(ClientCoreTree, ADeletedReferenceTakesItsChildrenAndItsInstancesElsewhere) {
  const std::size_t entities = Session().EntityCount();
  ASSERT_EQ(Delete({"B"}), S_OK);
  ExpectDeleted({"B", "cB", "i1", "iD", "i3"}, {"A", "C", "D", "c1", "i2", "c2"});
  // Five go: B, its child cB, and its instances i1 and i3 under A and iD under D. An instance
  // cannot outlast the reference it instantiates, even when its parent lives.
  EXPECT_EQ(Session().EntityCount(), entities - 5);
  EXPECT_THAT(Children("A", 5), ElementsAre("c1", "i2", "c2"));
  EXPECT_THAT(Children("D", 5), IsEmpty());
  EXPECT_THAT(Targets("c1", "Q_targets"), ElementsAre("i2"));
  // c2 held i3 and B, and both went. The connection itself stays, with an empty collection.
  EXPECT_THAT(Targets("c2", "Q_targets"), IsEmpty());
}

TEST_F(ClientCoreTree, ADeletedParentTakesItsChildrenButNotTheirReferences) {
  const std::size_t entities = Session().EntityCount();
  ASSERT_EQ(Delete({"A"}), S_OK);
  ExpectDeleted({"A", "i1", "c1", "i2", "c2", "i3"}, {"B", "C", "D", "iD", "cB"});
  // Six go: A and its five children. B and C were merely instantiated there and stay; B keeps iD,
  // which lies under D, and C is left without instances.
  EXPECT_EQ(Session().EntityCount(), entities - 6);
  EXPECT_THAT(UsingInstances("B"), ElementsAre("iD"));
  EXPECT_THAT(UsingInstances("C"), IsEmpty());
}

TEST_F(ClientCoreTree, ADeletedConnectionLeavesItsParentAndKeepsItsTargets) {
  ASSERT_EQ(Delete({"c1"}), S_OK);
  // A link does not own its target: i1 and i2 were linked by c1 and outlive it.
  ExpectDeleted({"c1"}, {"A", "i1", "i2", "c2"});
  EXPECT_THAT(Children("A", ZEBListConnections), ElementsAre("c2"));
  EXPECT_THAT(Names(Session().Connections(E("A"))), ElementsAre("c2"));
}

TEST_F(ClientCoreTree, TheJournalRecordsEachDeletionCallWithWhatWentWithIt) {
  auto id = [&](const char* name) { return Session().IdOf(E(name)); };
  ASSERT_THAT(Session().DeletionJournal(), IsEmpty());
  ASSERT_EQ(Delete({"B", "i2"}), S_OK);
  ASSERT_EQ(Delete({"i2"}), S_OK);  // deleted already: a call that deletes nothing
  SpecVar foreign = SpecVar::Attach(new ForeignEntity);
  ASSERT_EQ(DeleteViews({Spec(E("c1")), foreign}), E_INVALIDARG);

  const std::vector<zeb::standin::DeletionCall> journal = Session().DeletionJournal();
  ASSERT_EQ(journal.size(), 3u);
  // The entities as the caller listed them, in that order. The dependents are found in the other
  // list of the entry.
  EXPECT_THAT(journal[0].given, ElementsAre(id("B"), id("i2")));
  // Six ids for the two that were named: B brings cB, i1, iD and i3, and i2 was listed itself. The
  // order inside one call is left open, so the comparison ignores it.
  EXPECT_THAT(journal[0].deleted, ::testing::UnorderedElementsAre(id("B"), id("cB"), id("i1"),
                                                                  id("iD"), id("i3"), id("i2")));
  EXPECT_EQ(journal[0].result, S_OK);
  EXPECT_THAT(journal[1].given, ElementsAre(id("i2")));
  EXPECT_THAT(journal[1].deleted, IsEmpty());
  // An object of no session has no id and is recorded as 0. c1 stands before it in the list and is
  // not deleted either, so the refusal also covers the entries ahead of the foreign one.
  EXPECT_THAT(journal[2].given, ElementsAre(id("c1"), 0u));
  EXPECT_THAT(journal[2].deleted, IsEmpty());
  EXPECT_EQ(journal[2].result, E_INVALIDARG);
  EXPECT_FALSE(IsDeleted("c1"));
}

TEST_F(ClientCoreTree, EntitiesOfATypeAreTheLiveOnesInCreationOrder) {
  EXPECT_THAT(Names(Session().EntitiesOf("QvTestItemRef")), ElementsAre("A", "B", "C", "D"));
  EXPECT_THAT(Names(Session().EntitiesOf("QvTestItemInst")), ElementsAre("i1", "iD", "i2", "i3"));
  EXPECT_THAT(Session().EntitiesOf("QvTestBaseRef"), IsEmpty());  // no type based on it counts
  ASSERT_EQ(Delete({"C"}), S_OK);
  EXPECT_THAT(Names(Session().EntitiesOf("QvTestItemRef")), ElementsAre("A", "B", "D"));
  // i2 was an instance of C and went with it, so the instance list is shorter although the call
  // named a reference.
  EXPECT_THAT(Names(Session().EntitiesOf("QvTestItemInst")), ElementsAre("i1", "iD", "i3"));
  EXPECT_THROW(Session().EntitiesOf("NoSuchType"), std::invalid_argument);
  // Numbers follow creation and stay with deleted entities.
  EXPECT_LT(Session().IdOf(E("A")), Session().IdOf(E("B")));
  EXPECT_LT(Session().IdOf(E("i1")), Session().IdOf(E("iD")));
  // The fixture still holds C, and the session that made it goes on answering for its number after
  // the deletion.
  EXPECT_NE(Session().IdOf(E("C")), 0u);
}

TEST_F(ClientCoreTree, AnEntityListedTwiceOrDeletedAlreadyCountsOnce) {
  const std::size_t entities = Session().EntityCount();
  EXPECT_EQ(Delete({"i2", "i2"}), S_OK);
  EXPECT_EQ(Session().EntityCount(), entities - 1);
  EXPECT_EQ(Delete({"i2"}), S_OK);
  EXPECT_EQ(Session().EntityCount(), entities - 1);
  // i1 goes with B as well as by name.
  EXPECT_EQ(Delete({"B", "i1"}), S_OK);
  // Counted from the start: i2 listed twice takes away one, naming it again takes away none, and B
  // together with i1 takes away five, because i1 is already among B's instances. That makes six,
  // not seven.
  EXPECT_EQ(Session().EntityCount(), entities - 6);
  EXPECT_THAT(Children("A", 5), ElementsAre("c1", "c2"));
}

TEST_F(ClientCoreTree, AnObjectOfNoSessionRefusesTheWholeDeletion) {
  const std::size_t entities = Session().EntityCount();
  SpecVar foreign = SpecVar::Attach(new ForeignEntity);
  ASSERT_TRUE(foreign);
  EXPECT_EQ(DeleteViews({Spec(E("i1")), foreign}), E_INVALIDARG);
  EXPECT_EQ(Session().EntityCount(), entities);
  ExpectDeleted({}, {"i1"});
  // i1 was listed ahead of the foreign object and is still in its place, so nothing was carried
  // out before the refusal.
  EXPECT_THAT(Children("A", ZEBListInstances), ElementsAre("i1", "i2", "i3"));
}

TEST_F(ClientCoreTree, HeldHandlesOutliveDeletionAndTheirCallsFail) {
  SpecVar i1 = Spec(E("i1"));
  CoreVar i1Core = Core(E("i1"));
  InstVar i1Instance = InstView("i1");
  RefVar b = RefView("B");
  CnxVar cB = CnxView("cB");
  // One manager is made before the deletion and a second one after it. Both must give the same
  // error, so a manager cannot go on working from what it found when it was made.
  AttrMgr before(Spec(E("B")).Get(), key_);
  ASSERT_TRUE(i1 && i1Core && i1Instance && b && cB);
  ASSERT_EQ(Delete({"B"}), S_OK);

  // Still a live object, of its late type.
  EXPECT_EQ(BaseOf(i1.Get()), E("i1").Get());
  EXPECT_STREQ(E("i1")->IsA(), "PCCMemQvTestItemInst");

  CoreVar core;
  EXPECT_EQ(i1->GetCoreEntity(key_, core.Put()), E_ZEB_ENTITY_DELETED);
  EXPECT_FALSE(core);
  ZEBVar<ZEBIAdpType> type;
  EXPECT_EQ(i1Core->GetEntityType(type.Put()), E_ZEB_ENTITY_DELETED);
  EXPECT_FALSE(type);
  SpecVar of;
  EXPECT_EQ(i1Instance->GetInstanceOf(of.Put()), E_ZEB_ENTITY_DELETED);
  EXPECT_FALSE(of);
  // One list is passed to both failing calls and must stay empty, since an element appended along
  // with an error would carry a reference that nobody expects.
  EntityList list;
  EXPECT_EQ(b->ListAggregated(list, ZEBListDirectChildren, 5, ZEBListNoFilter),
            E_ZEB_ENTITY_DELETED);
  EXPECT_EQ(b->ListUsingInstances(list), E_ZEB_ENTITY_DELETED);
  EXPECT_THAT(Take(list), IsEmpty());
  int count = -1;
  EXPECT_EQ(cB->CountTargets("Q_targets", key_, count), E_ZEB_ENTITY_DELETED);

  AttrMgr after(Spec(E("B")).Get(), key_);
  for (AttrMgr* manager : {&before, &after}) {
    for (const ManagerOp& op : ManagerOps()) {
      bool touched = false;
      EXPECT_EQ(op.run(*manager, op.attribute, Spec(E("B")).Get(), touched), E_ZEB_ENTITY_DELETED)
          << op.name << (manager == &before ? " (manager made before)" : " (made after)");
      EXPECT_FALSE(touched) << op.name;
    }
  }
}

TEST_F(ClientCoreTree, TheLastHandleOnADeletedEntityDestroysIt) {
  SpecVar held = Spec(E("i2"));
  Forget("i2");
  ASSERT_EQ(DeleteViews({held}), S_OK);
  // Read after the deletion, when the test's handle is the last one: the fixture's was dropped by
  // Forget and the deletion list counted nothing. The component is therefore still counted here,
  // and the count falls when the handle is cleared.
  const std::int64_t live = Live(LiveKind::Component, "PCCMemQvTestItemInst");
  held = nullptr;
  EXPECT_EQ(Live(LiveKind::Component, "PCCMemQvTestItemInst"), live - 1);
}

TEST_F(ClientCoreTree, WithoutACurrentTransactionGetCurrentGivesNullUntilRestored) {
  TxVar held;
  ASSERT_EQ(ZEBPLMClientCore::GetCurrent(held.Put()), S_OK);
  ASSERT_TRUE(held);
  ZEBIType_var type = KnowledgeType("QvTestItemRef");
  Session().RemoveCurrentTransaction();

  // Starts as a valid pointer, so that a failing call has to clear it and cannot pass by leaving
  // it alone. It owns nothing: the handle above keeps the transaction.
  ZEBIPLMClientCoreTransaction* none = held.Get();
  const HRESULT result = ZEBPLMClientCore::GetCurrent(none);
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(none, nullptr);
  // A success would have handed out a reference, which is then given back. After the expected
  // failure there is nothing to release.
  if (SUCCEEDED(result) && none) none->Release();
  // The transaction held from before is not the current one now.
  const std::size_t entities = Session().EntityCount();
  SpecVar made;
  // The transaction passed here is still a live object. It is refused because it is not the
  // current one, so being handed out earlier gives it no lasting right to create.
  EXPECT_TRUE(FAILED(ZEBCkePLMCoreServices::CreateReferenceFromType(type.Get(), nullptr, key_,
                                                                    made.Put(), held.Get(), 0)));
  EXPECT_FALSE(made);
  EXPECT_EQ(Session().EntityCount(), entities);

  Session().RestoreCurrentTransaction();
  TxVar back;
  EXPECT_EQ(ZEBPLMClientCore::GetCurrent(back.Put()), S_OK);
  ASSERT_TRUE(back);
  EXPECT_EQ(Delete({"i2"}), S_OK);
  EXPECT_TRUE(IsDeleted("i2"));
}

TEST_F(ClientCoreTree, ClosingTheSessionFailsTheCallsOfHeldHandles) {
  SpecVar i1 = Spec(E("i1"));
  CoreVar i1Core = Core(E("i1"));
  InstVar i1Instance = InstView("i1");
  RefVar a = RefView("A");
  CnxVar c1 = CnxView("c1");
  AttrMgr manager(i1.Get(), key_);
  ZEBIType_var type = KnowledgeType("QvTestItemRef");
  ASSERT_TRUE(i1 && i1Core && i1Instance && a && c1);
  // Ends the session while the names, views, manager and type taken above live on. They report the
  // entity as deleted, the same code as after a real deletion, so a caller needs no separate case
  // for a closed session.
  session_.reset();

  CoreVar core;
  EXPECT_EQ(i1->GetCoreEntity(key_, core.Put()), E_ZEB_ENTITY_DELETED);
  EXPECT_FALSE(core);
  ZEBVar<ZEBIAdpType> adpType;
  EXPECT_EQ(i1Core->GetEntityType(adpType.Put()), E_ZEB_ENTITY_DELETED);
  SpecVar of;
  EXPECT_EQ(i1Instance->GetInstanceOf(of.Put()), E_ZEB_ENTITY_DELETED);
  EntityList list;
  EXPECT_EQ(a->ListAggregated(list, ZEBListDirectChildren, 5, ZEBListNoFilter),
            E_ZEB_ENTITY_DELETED);
  EXPECT_THAT(Take(list), IsEmpty());
  int count = -1;
  EXPECT_EQ(c1->CountTargets("Q_targets", key_, count), E_ZEB_ENTITY_DELETED);
  ZEBUnicodeString text("untouched");
  EXPECT_EQ(manager.GetString("Q_note", text), E_ZEB_ENTITY_DELETED);
  EXPECT_EQ(text.Str(), "untouched");
  TxVar transaction;
  EXPECT_EQ(ZEBPLMClientCore::GetCurrent(transaction.Put()), E_FAIL);
  EXPECT_FALSE(transaction);
  SpecVar made;
  EXPECT_TRUE(FAILED(ZEBCkePLMCoreServices::CreateReferenceFromType(type.Get(), nullptr, key_,
                                                                    made.Put(), nullptr, 0)));
  EXPECT_FALSE(made);

  // A new session does not take the old entities for its own: a list holding one deletes nothing,
  // and the host API refuses them.
  session_.emplace();
  // The new session knows its built-in types, but the test types were declared in the old one by
  // the fixture's constructor. That is why an entity of a built-in type is made here.
  const ZEBBaseUnknown_var fresh = Session().CreateReference("PLMPosAuthACIRef");
  // fresh belongs to this session and i1 to the closed one. The whole list is refused, and the
  // count of 1 further down shows that fresh survived and that no old entity was taken over.
  EXPECT_EQ(DeleteViews({Spec(fresh), i1}), E_INVALIDARG);
  EXPECT_FALSE(Session().IsDeleted(fresh));
  EXPECT_EQ(Session().EntityCount(), 1u);
  for (const char* old : {"A", "i1", "c1"}) {
    EXPECT_THROW(Session().TypeOf(E(old)), std::invalid_argument) << old;
    EXPECT_THROW(Session().IsDeleted(E(old)), std::invalid_argument) << old;
    EXPECT_THROW(Session().Read(E(old), "V_id"), std::invalid_argument) << old;
    EXPECT_THROW(Session().IdOf(E(old)), std::invalid_argument) << old;
  }
}

// ---- the specialized entity and the core entity ----

TEST_F(ClientCoreTree, SpecializedAndCoreEntitiesAreDistinctComponents) {
  struct Case {
    const char* entity;
    const IID* kindView;
  };
  const Case cases[] = {{"A", &IID_ZEBIPLMClientCoreReference},
                        {"i1", &IID_ZEBIPLMClientCoreInstance},
                        {"c1", &IID_ZEBIPLMClientCoreConnection}};
  const IID* const kindViews[] = {&IID_ZEBIPLMClientCoreReference, &IID_ZEBIPLMClientCoreInstance,
                                  &IID_ZEBIPLMClientCoreConnection};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    SpecVar spec = Spec(E(c.entity));
    CoreVar core = Core(E(c.entity));
    ASSERT_TRUE(spec && core);
    // Different base pointers mean two components with separate identities. GetCoreEntity leads
    // from one to the other under a key, and GetSpecializedEntity leads back without one.
    EXPECT_NE(BaseOf(core.Get()), BaseOf(spec.Get()));
    SpecVar back;
    EXPECT_EQ(core->GetSpecializedEntity(back.Put()), S_OK);
    EXPECT_EQ(BaseOf(back.Get()), E(c.entity).Get());

    // The core is reached only under a key: neither a query nor a view gives it.
    for (const IID* iid :
         {&IID_ZEBIPLMClientCoreEntity, kindViews[0], kindViews[1], kindViews[2]}) {
      // A non-null start that is not followed: it shows whether the failing call cleared its
      // output. Leaving the old pointer in place would fail the null check below.
      void* out = &spec;
      EXPECT_EQ(spec->QueryInterface(*iid, &out), E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
      out = &spec;
      const HRESULT view = spec->GetView(*iid, &out);
      EXPECT_TRUE(FAILED(view));
      EXPECT_EQ(out, nullptr);
      if (SUCCEEDED(view) && out) static_cast<ZEBBaseUnknown*>(out)->Release();
    }
    void* out = &spec;
    EXPECT_EQ(core->QueryInterface(IID_ZEBIPLMClientCoreSpecializedEntity, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Exactly one view of its kind.
    for (const IID* iid : kindViews) {
      void* view = nullptr;
      const HRESULT result = core->QueryInterface(*iid, &view);
      // Compares addresses, not contents. Both tables point at the same IID objects, so equal
      // addresses mean the same interface.
      if (iid == c.kindView) {
        EXPECT_EQ(result, S_OK);
        EXPECT_NE(view, nullptr);
      } else {
        EXPECT_EQ(result, E_NOINTERFACE);
        EXPECT_EQ(view, nullptr);
      }
      // The pointer came as void* and is released through the base interface, which relies on the
      // view beginning with ZEBBaseUnknown. A successful query carries a reference, so leaving
      // this out would leak the view.
      if (view) static_cast<ZEBBaseUnknown*>(view)->Release();
    }
    // The specialized entity's own views.
    out = nullptr;
    EXPECT_EQ(spec->GetView(IID_ZEBILinkableObject, &out), S_OK);
    LinkVar linkable = LinkVar::Attach(static_cast<ZEBILinkableObject*>(out));
    // The view and the query lead to the same interface pointer. Attach adopted the reference that
    // GetView handed out.
    EXPECT_EQ(linkable.Get(), Linkable(c.entity).Get());
    SpecVar linked;
    ASSERT_TRUE(linkable);
    EXPECT_EQ(linkable->GetLinkedEntity(linked.Put()), S_OK);
    EXPECT_EQ(BaseOf(linked.Get()), E(c.entity).Get());
  }
}

// ---- modeler keys on every guarded operation ----

// Keys that no entity of kPackage may accept. Each maker may add registrations to the list it is
// given, which lives as long as the test.
struct RefusedKey {
  const char* name;
  // A maker and not a ready key: it runs while the fixture is being built, so a test gets a key of
  // its own and registrations that live as long as it needs them.
  std::function<ZEBUnicodeString(std::vector<std::unique_ptr<Registration>>&)> make;
};
void PrintTo(const RefusedKey& c, std::ostream* out) {
  *out << c.name;
}

// The rows are a key without a registration, a key registered for another package, a text not
// handed out by the creation call, an empty text, and two keys whose registration for kPackage has
// ended. The last of them keeps a live registration for PLMPosProject, so a key that is open
// somewhere must still be refused here.
const RefusedKey kRefusedKeys[] = {
    {"FreshKey", [](auto&) { return ZEBPLMClientCoreKeyCreation(); }},
    {"KeyOfAnotherPackage",
     [](auto& registrations) {
       ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
       registrations.push_back(std::make_unique<Registration>("PLMPosProject", key));
       return key;
     }},
    {"TextNeverCreated",
     [](auto&) { return ZEBUnicodeString("qk-0123456789abcdef0123456789abcdef"); }},
    {"EmptyText", [](auto&) { return ZEBUnicodeString(); }},
    {"DestroyedRegistration",
     [](auto&) {
       ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
       { Registration gone(kPackage, key); }
       return key;
     }},
    {"DestroyedOneOfTwoRegistrations",
     [](auto& registrations) {
       ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
       registrations.push_back(std::make_unique<Registration>("PLMPosProject", key));
       { Registration gone(kPackage, key); }
       return key;
     }},
};

// R holds kStoredValues; X is a connection under R whose "Q_targets" holds T; I is an instance of
// T under R.
class KeyRefusal : public ClientCoreWorld, public ::testing::WithParamInterface<RefusedKey> {
 public:
  KeyRefusal() {
    Ref("R", "QvTestItemRef");
    for (const auto& [attribute, value] : kStoredValues) Session().Write(E("R"), attribute, value);
    Ref("T", "QvTestItemRef");
    Cnx("X", "R", "QvTestLinkCnx");
    Inst("I", "R", "T");
    Session().Link(E("X"), "Q_targets", E("T"));
    // Comes after the entities are built. Write, CreateConnection and Link are host calls without
    // a key, so the data is the same for each refused key, and the tests open their views with the
    // fixture's own key.
    refused_ = GetParam().make(refusedRegistrations_);
  }

  // Keeps the refused key's registrations for other packages alive during the test. If they ended
  // early, the rows about another package would turn into rows about a key with no registration
  // left.
  std::vector<std::unique_ptr<Registration>> refusedRegistrations_;
  ZEBUnicodeString refused_;
};

TEST_P(KeyRefusal, GetCoreEntityGivesAccessDeniedAndNull) {
  for (const char* name : {"R", "X", "I"}) {
    SpecVar spec = Spec(E(name));
    // Null from the start and expected to stay so: a refusal must not hand out a core that a
    // caller could use without looking at the result.
    ZEBIPLMClientCoreEntity* core = nullptr;
    EXPECT_EQ(spec->GetCoreEntity(refused_, core), E_ACCESSDENIED) << name;
    EXPECT_EQ(core, nullptr) << name;
    if (core) core->Release();
  }
}

TEST_P(KeyRefusal, EveryAttributeOperationReadsAndWritesNothing) {
  SpecVar spec = Spec(E("R"));
  // Opened under the fixture's key. A manager made on it with the refused key has to fail all the
  // same: holding an open core entity does not lend its access to another key.
  CoreVar core = Core(E("R"));
  AttrMgr onSpecialized(spec.Get(), refused_);
  AttrMgr onCore(core.Get(), refused_);
  for (AttrMgr* manager : {&onSpecialized, &onCore}) {
    for (const ManagerOp& op : ManagerOps()) {
      bool touched = false;
      EXPECT_EQ(op.run(*manager, op.attribute, spec.Get(), touched), E_ACCESSDENIED) << op.name;
      EXPECT_FALSE(touched) << op.name;
    }
  }
  EXPECT_EQ(Values("R"), Stored());
}

// The control for the refusals above: the same operations succeed under the registered key.
TEST_F(ClientCoreWorld, EveryAttributeOperationSucceedsUnderTheRegisteredKey) {
  Ref("R", "QvTestItemRef");
  for (const ManagerOp& op : ManagerOps()) {
    // Written again before each operation, because the setters and Reset change R. Without this,
    // IsValuated would follow Reset on Q_text and find no value, giving S_FALSE instead of S_OK.
    for (const auto& [attribute, value] : kStoredValues) Session().Write(E("R"), attribute, value);
    SpecVar spec = Spec(E("R"));
    AttrMgr manager(spec.Get(), key_);
    bool touched = false;
    EXPECT_EQ(op.run(manager, op.attribute, spec.Get(), touched), S_OK) << op.name;
    // The operations whose names begin with "Get" are the ones with an output, and under a good
    // key they must write it. This also shows that the untouched outputs of the refusal tests
    // could have been detected.
    EXPECT_EQ(touched, std::string(op.name).starts_with("Get")) << op.name;
  }
}

TEST_P(KeyRefusal, LinkOperationsAndTheWalkerTouchNothing) {
  // The view was opened under the good key and the refused one is passed with each call. The link
  // operations judge the key they are given, so having the view open is not enough. The target is
  // a valid one, which leaves the key as the reason for the failure.
  CnxVar x = CnxView("X");
  LinkVar target = Linkable("I");
  int count = -1;
  EXPECT_EQ(x->CountTargets("Q_targets", refused_, count), E_ACCESSDENIED);
  EXPECT_EQ(count, -1);
  LinkVar got;
  EXPECT_EQ(x->GetTarget("Q_targets", 1, refused_, got.Put()), E_ACCESSDENIED);
  EXPECT_FALSE(got);
  EXPECT_EQ(x->AddTarget("Q_targets", target.Get(), 0, refused_), E_ACCESSDENIED);
  EXPECT_EQ(x->RemoveTarget("Q_targets", 1, refused_), E_ACCESSDENIED);
  EXPECT_THAT(HostTargets("X", "Q_targets"), ElementsAre("T"));

  // The constructor has no result to report, so a refused key comes out with the first step.
  ZEBPLMClientCoreCnxCollectionMgr walker(Spec(E("X")).Get(), "Q_targets", refused_);
  void* out = &walker;
  EXPECT_EQ(walker.NextTarget(IID_ZEBIPLMClientCoreSpecializedEntity, &out), E_ACCESSDENIED);
  EXPECT_EQ(out, nullptr);
}

TEST_P(KeyRefusal, CreationServicesMakeNothing) {
  // Types, parent and reference are valid and were obtained under the good key. The refusals below
  // are therefore about the key passed to the service, and the entity count shows that nothing was
  // made and then hidden.
  ZEBIType_var referenceType = KnowledgeType("QvTestItemRef");
  ZEBIType_var connectionType = KnowledgeType("QvTestLinkCnx");
  RefVar parent = RefView("R");
  SpecVar reference = Spec(E("T"));
  const std::size_t entities = Session().EntityCount();
  SpecVar made;
  EXPECT_EQ(ZEBCkePLMCoreServices::CreateReferenceFromType(referenceType.Get(), nullptr, refused_,
                                                           made.Put(), nullptr, 0),
            E_ACCESSDENIED);
  EXPECT_FALSE(made);
  EXPECT_EQ(ZEBCkePLMCoreServices::CreateConnectionFromType(connectionType.Get(), nullptr, refused_,
                                                            parent.Get(), made.Put(), nullptr),
            E_ACCESSDENIED);
  EXPECT_FALSE(made);
  int flags = 0;
  EXPECT_EQ(ZEBCkePLMCoreServices::CreateInstanceFromType(nullptr, refused_, parent.Get(),
                                                          reference.Get(), made.Put(), nullptr,
                                                          ZEBIType_var(), nullptr, 0, 0, &flags),
            E_ACCESSDENIED);
  EXPECT_FALSE(made);
  EXPECT_EQ(Session().EntityCount(), entities);
}

INSTANTIATE_TEST_SUITE_P(EveryRefusedKey, KeyRefusal, ::testing::ValuesIn(kRefusedKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCoreWorld, ACopyOfTheKeyTextOpensWhatTheKeyOpens) {
  Ref("R", "QvTestItemRef");
  // Access goes by the text and not by the object that carries the serial, so the copy opens the
  // core although it has no identity as a key.
  const ZEBUnicodeString copy = key_;
  CoreVar core;
  EXPECT_EQ(Spec(E("R"))->GetCoreEntity(copy, core.Put()), S_OK);
  EXPECT_TRUE(core);
}

// ---- a registration that goes ----

// The security objects (the authorization's grantees: org, person, project) and R, holding
// kStoredValues, with a connection X under it that links R. A second key is registered for their
// packages; the tests destroy its registrations and make new ones.
class Revocation : public ClientCoreWorld {
 public:
  Revocation() {
    AddSecurityObjects();
    for (const char* grantee : {"org", "person", "project"}) {
      // Linked in this order, so position 1 of the collection is org for the calls that fetch or
      // remove a target.
      Session().Link(E("auth"), "V_grantees", E(grantee));
    }
    Ref("R", "QvTestItemRef");
    for (const auto& [attribute, value] : kStoredValues) Session().Write(E("R"), attribute, value);
    Cnx("X", "R", "QvTestLinkCnx");
    // X links the reference it lies under, so a walk over its collection gives R itself.
    Session().Link(E("X"), "Q_targets", E("R"));
    // Makes the first group of registrations, rank 0, which is the one Revoke ends when no rank is
    // given.
    Register();
  }

  // One more registration of the key for each package in use.
  void Register() {
    // A group holds one registration for each of the three packages, so that ending it closes them
    // together. Groups stand in the order they were made, and with several of them the key has as
    // many registrations per package.
    auto& made = registered_.emplace_back();
    for (const char* package : {kPackage, "PLMPosAuthACI", "PLMPosCondition"}) {
      made.push_back(std::make_unique<Registration>(package, revocable_));
    }
  }
  // Destroys the registrations of one Register call, by its rank among those that live.
  void Revoke(std::size_t rank = 0) {
    // Erasing the group destroys its registrations and moves later groups down by one rank. With
    // two groups, Revoke(1) leaves the first; the next Register then takes rank 1 again. The rank
    // must be below the number of groups.
    registered_.erase(registered_.begin() + static_cast<std::ptrdiff_t>(rank));
  }

  CoreVar CoreUnder(const std::string& name) const {
    CoreVar core;
    // Uses the revocable key. Core and the view helpers of the base fixture use the other key,
    // which stays registered, so views opened through them would not notice a revocation.
    EXPECT_EQ(Spec(E(name))->GetCoreEntity(revocable_, core.Put()), S_OK) << name;
    return core;
  }

  // A core view of each kind under the key.
  struct Views {
    CoreVar aci;
    RefVar aciReference;
    RefVar condition;
    InstVar conditionInstance;
    CnxVar authorization;
  };
  Views ViewsUnderTheKey() const {
    Views views;
    // The ACI's core is kept in two forms: as the core entity, for the type and the usage, and as
    // the reference view of the same component, for listing its children.
    views.aci = CoreUnder("aci");
    views.aciReference = ZEBCast<ZEBIPLMClientCoreReference>(views.aci);
    views.condition = ZEBCast<ZEBIPLMClientCoreReference>(CoreUnder("cond"));
    views.conditionInstance = ZEBCast<ZEBIPLMClientCoreInstance>(CoreUnder("condInst"));
    views.authorization = ZEBCast<ZEBIPLMClientCoreConnection>(CoreUnder("auth"));
    EXPECT_TRUE(views.aciReference && views.condition && views.conditionInstance &&
                views.authorization);
    return views;
  }

  // What a call through a view could change.
  auto Written() const {
    // Read through the host without a key, so it also works after the revocation. The grantees
    // change with AddTarget and RemoveTarget, and the usage and the number of recorded changes
    // with SetUsage; these are the three writing calls among the view calls.
    return std::make_tuple(HostTargets("auth", "V_grantees"), session_->Read(E("aci"), "V_usage"),
                           session_->UsageChanges().size());
  }

  ZEBUnicodeString revocable_ = ZEBPLMClientCoreKeyCreation();
  std::vector<std::vector<std::unique_ptr<Registration>>> registered_;
};

// One call through a core view; `gave` tells whether it handed something out.
struct ViewCall {
  const char* name;
  // The fixture supplies the key and the entities, the views are passed separately. The same call
  // can so be run on views from before and after a revocation. Calls without an output leave the
  // flag as it came in.
  std::function<HRESULT(const Revocation&, const Revocation::Views&, bool& gave)> run;
};
void PrintTo(const ViewCall& call, std::ostream* out) {
  *out << call.name;
}

// Runs a call that gives an entity, and lets the entity go.
template <class Call>
HRESULT GaveEntity(Call call, bool& gave) {
  ZEBIPLMClientCoreSpecializedEntity* entity = nullptr;
  const HRESULT result = call(entity);
  // Taken from the pointer and not from the result, and before the release. A call that fails and
  // still hands out an entity is thereby caught.
  gave = entity != nullptr;
  if (entity) entity->Release();
  return result;
}

HRESULT GaveList(HRESULT result, EntityList& list, bool& gave) {
  // The list was filled by the call whose result is the first argument. It comes by reference, so
  // it is complete when this line runs, whatever the order in which the arguments were evaluated.
  gave = list.Size() > 0;
  for (int position = 1; position <= list.Size(); ++position) list[position]->Release();
  list.RemoveAll();
  return result;
}

const ViewCall kViewCalls[] = {
    {"GetEntityType",
     [](const Revocation&, const Revocation::Views& v, bool& gave) {
       ZEBVar<ZEBIAdpType> type;
       const HRESULT result = v.aci->GetEntityType(type.Put());
       gave = type != nullptr;
       return result;
     }},
    {"SetUsage",
     [](const Revocation& world, const Revocation::Views& v, bool&) {
       // An accepted change: "Definition" is a valid nature for the ACI, so under a live
       // registration this writes the usage and adds an entry to the recorded changes.
       return v.aci->SetUsage(
           "review", "Design",
           AuthorizedValue(world.Spec(world.E("aci")).Get(), "V_nature", "Definition"));
     }},
    {"GetSpecializedEntity",
     [](const Revocation&, const Revocation::Views& v, bool& gave) {
       return GaveEntity([&](auto*& entity) { return v.aci->GetSpecializedEntity(entity); }, gave);
     }},
    {"ListAggregated",
     [](const Revocation&, const Revocation::Views& v, bool& gave) {
       EntityList list;
       // auth and condInst lie under the ACI, so an open view gives a list that is not empty.
       // Without children, a refusal and a success would look the same to the flag.
       return GaveList(
           v.aciReference->ListAggregated(list, ZEBListDirectChildren,
                                          ZEBListInstances | ZEBListConnections, ZEBListNoFilter),
           list, gave);
     }},
    {"ListUsingInstances",
     [](const Revocation&, const Revocation::Views& v, bool& gave) {
       EntityList list;
       return GaveList(v.condition->ListUsingInstances(list), list, gave);
     }},
    {"GetInstanceOf",
     [](const Revocation&, const Revocation::Views& v, bool& gave) {
       return GaveEntity([&](auto*& entity) { return v.conditionInstance->GetInstanceOf(entity); },
                         gave);
     }},
    {"GetAggregatingReference",
     [](const Revocation&, const Revocation::Views& v, bool& gave) {
       return GaveEntity(
           [&](auto*& entity) { return v.conditionInstance->GetAggregatingReference(entity); },
           gave);
     }},
    {"GetOwnerReference",
     [](const Revocation&, const Revocation::Views& v, bool& gave) {
       return GaveEntity([&](auto*& entity) { return v.authorization->GetOwnerReference(entity); },
                         gave);
     }},
    {"CountTargets",
     [](const Revocation& world, const Revocation::Views& v, bool& gave) {
       // No count can be -1, so a different number afterwards means the call wrote its output,
       // even if it wrote 0.
       int count = -1;
       const HRESULT result = v.authorization->CountTargets("V_grantees", world.revocable_, count);
       gave = count != -1;
       return result;
     }},
    {"GetTarget",
     [](const Revocation& world, const Revocation::Views& v, bool& gave) {
       LinkVar target;
       const HRESULT result =
           v.authorization->GetTarget("V_grantees", 1, world.revocable_, target.Put());
       gave = target != nullptr;
       return result;
     }},
    {"AddTarget",
     [](const Revocation& world, const Revocation::Views& v, bool&) {
       // The target comes through the specialized entity, which needs no key. What fails after a
       // revocation is therefore AddTarget itself and not the way to its argument.
       return v.authorization->AddTarget("V_grantees", world.Linkable("person").Get(), 0,
                                         world.revocable_);
     }},
    {"RemoveTarget",
     [](const Revocation& world, const Revocation::Views& v, bool&) {
       return v.authorization->RemoveTarget("V_grantees", 1, world.revocable_);
     }},
};

class ViewRevocation : public Revocation, public ::testing::WithParamInterface<ViewCall> {};

TEST_P(ViewRevocation, EveryCallFailsOnceTheRegistrationThatOpenedTheViewIsGone) {
  const ViewCall& call = GetParam();
  // Opens a view of each kind before the revocation and holds them to the end. For a given call
  // most of them are unused, but the comparison with the new views needs them alive.
  const Views views = ViewsUnderTheKey();
  bool gave = false;
  ASSERT_EQ(call.run(*this, views, gave), S_OK) << "while the registration lives";

  Revoke();
  // Taken after the first, successful call, because that one may have changed the grantees or the
  // usage itself. From here on nothing may change until the call through the new views.
  const auto written = Written();
  // The successful call may have set it, and calls without an output do not write it, so it is put
  // back before the refusal is judged.
  gave = false;
  EXPECT_EQ(call.run(*this, views, gave), E_ACCESSDENIED);
  EXPECT_FALSE(gave);
  EXPECT_EQ(Written(), written);

  // A new registration of the key opens new views; those held from before stay closed.
  Register();
  EXPECT_EQ(call.run(*this, views, gave), E_ACCESSDENIED) << "after a new registration";
  EXPECT_FALSE(gave);
  EXPECT_EQ(Written(), written);
  const Views fresh = ViewsUnderTheKey();
  // The old views are still held, so a new view cannot happen to reuse an old address: different
  // pointers here do mean different views.
  EXPECT_NE(fresh.aci.Get(), views.aci.Get());
  EXPECT_NE(fresh.condition.Get(), views.condition.Get());
  EXPECT_NE(fresh.conditionInstance.Get(), views.conditionInstance.Get());
  EXPECT_NE(fresh.authorization.Get(), views.authorization.Get());
  EXPECT_EQ(call.run(*this, fresh, gave), S_OK) << "through the new views";
}

INSTANTIATE_TEST_SUITE_P(EveryViewCall, ViewRevocation, ::testing::ValuesIn(kViewCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Revocation, ManagersHeldAcrossTheRevocationStayClosed) {
  SpecVar r = Spec(E("R"));
  AttrMgr onSpecialized(r.Get(), revocable_);
  // The temporary handle on the core ends with this statement. The entity keeps its core view for
  // its own life, so the manager still has something to work on afterwards.
  AttrMgr onCore(CoreUnder("R").Get(), revocable_);
  ZEBPLMClientCoreCnxCollectionMgr walker(Spec(E("X")).Get(), "Q_targets", revocable_);
  ZEBUnicodeString text;
  ASSERT_EQ(onSpecialized.GetString("Q_text", text), S_OK);
  ASSERT_EQ(onCore.GetString("Q_text", text), S_OK);

  Revoke();
  // Asked between the revocation and the new registration: the manager closes at once. The loop
  // further down shows that it does not open again when the key does.
  EXPECT_EQ(onSpecialized.GetString("Q_text", text), E_ACCESSDENIED);
  Register();  // the key opens the packages again, through new registrations
  for (AttrMgr* manager : {&onSpecialized, &onCore}) {
    for (const ManagerOp& op : ManagerOps()) {
      bool touched = false;
      EXPECT_EQ(op.run(*manager, op.attribute, r.Get(), touched), E_ACCESSDENIED)
          << op.name << (manager == &onCore ? " (made on the core entity)" : "");
      EXPECT_FALSE(touched) << op.name;
    }
  }
  EXPECT_EQ(Values("R"), Stored());
  // The walker was made while the key was open and had not been stepped yet. It is refused too, so
  // what it found when it was made does not outlast the registration.
  void* out = &walker;
  EXPECT_EQ(walker.NextTarget(IID_ZEBIPLMClientCoreSpecializedEntity, &out), E_ACCESSDENIED);
  EXPECT_EQ(out, nullptr);

  // Managers made now are open.
  AttrMgr fresh(r.Get(), revocable_);
  EXPECT_EQ(fresh.GetString("Q_text", text), S_OK);
  EXPECT_EQ(text.Str(), "stored");
  ZEBPLMClientCoreCnxCollectionMgr freshWalker(Spec(E("X")).Get(), "Q_targets", revocable_);
  out = nullptr;
  EXPECT_EQ(freshWalker.NextTarget(IID_ZEBIPLMClientCoreSpecializedEntity, &out), S_OK);
  const SpecVar target = SpecVar::Attach(static_cast<ZEBIPLMClientCoreSpecializedEntity*>(out));
  EXPECT_EQ(NameOf(target.Get()), "R");
}

// While several registrations of the key live, the oldest opens: a view or manager closes with
// that one only, whatever others live.
TEST_F(Revocation, AViewClosesWithTheOldestRegistrationThatLivedWhenItWasOpened) {
  // The groups are now the first at rank 0 and the second at rank 1, and the view and the manager
  // opened next belong to the first. Once the second has gone, the third takes rank 1, so
  // Revoke(0) further down ends the first one while the third lives.
  Register();  // a second registration
  const CoreVar view = CoreUnder("aci");
  AttrMgr manager(Spec(E("R")).Get(), revocable_);
  ZEBVar<ZEBIAdpType> type;
  ZEBUnicodeString text;

  Revoke(1);  // the second goes: the view was opened through the first
  EXPECT_EQ(view->GetEntityType(type.Put()), S_OK);
  EXPECT_EQ(manager.GetString("Q_text", text), S_OK);
  Register();  // a third, younger than the first
  EXPECT_EQ(CoreUnder("aci").Get(), view.Get()) << "the first still opens: the same view";

  Revoke(0);  // the first goes while the third lives
  EXPECT_EQ(view->GetEntityType(type.Put()), E_ACCESSDENIED);
  EXPECT_FALSE(type);
  EXPECT_EQ(manager.GetString("Q_text", text), E_ACCESSDENIED);
  const CoreVar third = CoreUnder("aci");
  // The old view is still held, so the two addresses can be compared. The third registration opens
  // a view of its own and does not revive the closed one.
  EXPECT_NE(third.Get(), view.Get());
  EXPECT_EQ(third->GetEntityType(type.Put()), S_OK);
  EXPECT_EQ(AttrMgr(Spec(E("R")).Get(), revocable_).GetString("Q_text", text), S_OK);
}

// An entity keeps one core view per registration that opened one, for its own life: asking again
// gives the same view, also once every handle on it went; a reference on a view holds its entity,
// and the views go with it.
TEST_F(Revocation, AnEntityKeepsOneCoreViewPerRegistrationForItsLife) {
  // The address outlives its temporary handle and is compared, not followed. That the next request
  // gives the same address shows that the view was found again under its registration.
  ZEBIPLMClientCoreEntity* first = CoreUnder("aci").Get();  // no handle left on it
  EXPECT_EQ(CoreUnder("aci").Get(), first);
  EXPECT_NE(Core(E("aci")).Get(), first) << "another key's registration opens another view";

  // Counts the entity's component, not its core view. After the deletion and Forget, the handle on
  // the view is what keeps the entity alive, so the number stays; it falls by one when that handle
  // is cleared after the one on the specialized entity.
  const std::int64_t entities = Live(LiveKind::Component, "PCCMemPLMPosAuthACIRef");
  CoreVar held = CoreUnder("aci");
  const ZEBBaseUnknown* aci = E("aci").Get();
  ASSERT_EQ(Delete({"aci"}), S_OK);
  Forget("aci");
  EXPECT_EQ(Live(LiveKind::Component, "PCCMemPLMPosAuthACIRef"), entities) << "held by its view";
  SpecVar back;
  EXPECT_EQ(held->GetSpecializedEntity(back.Put()), S_OK);
  EXPECT_EQ(BaseOf(back.Get()), aci);
  back = nullptr;
  held = nullptr;
  EXPECT_EQ(Live(LiveKind::Component, "PCCMemPLMPosAuthACIRef"), entities - 1);
}

// Creating an instance changes the parent: the key must open the new entity's package and the
// parent's.
TEST_F(ClientCoreWorld, InstanceCreationChecksTheNewTypesPackageAndTheParents) {
  AddSecurityObjects();
  Ref("R", "QvTestItemRef");
  // One key for the new instance's package and one for the parent's. Each alone is refused with
  // the same arguments that succeed under the fixture's key, which opens both. The parent view was
  // opened under that key, so the check concerns the key passed to the service.
  const ZEBUnicodeString conditionsOnly = ZEBPLMClientCoreKeyCreation();
  const Registration conditions("PLMPosCondition", conditionsOnly);
  const ZEBUnicodeString testsOnly = ZEBPLMClientCoreKeyCreation();
  const Registration tests(kPackage, testsOnly);
  RefVar parent = RefView("R");
  SpecVar condition = Spec(E("cond"));
  const std::size_t entities = Session().EntityCount();
  int flags = 0;
  for (const ZEBUnicodeString* key : {&conditionsOnly, &testsOnly}) {
    SpecVar made;
    EXPECT_EQ(ZEBCkePLMCoreServices::CreateInstanceFromType(nullptr, *key, parent.Get(),
                                                            condition.Get(), made.Put(), nullptr,
                                                            ZEBIType_var(), nullptr, 0, 0, &flags),
              E_ACCESSDENIED)
        << (key == &testsOnly ? "key of the parent's package only" : "key of the type's only");
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(Session().EntityCount(), entities);
  SpecVar made;
  EXPECT_EQ(ZEBCkePLMCoreServices::CreateInstanceFromType(nullptr, key_, parent.Get(),
                                                          condition.Get(), made.Put(), nullptr,
                                                          ZEBIType_var(), nullptr, 0, 0, &flags),
            S_OK);
  EXPECT_TRUE(made);
}

// ---- the attribute manager ----

struct TypedCase {
  const char* name;
  const char* attribute;
  AttrTypes type;
  RawValue value;
  RawValue sentinel;  // what a Get must leave in place when it gives nothing
};
void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << c.name;
}

// A row's sentinel differs from its value, so a skipped write is seen. The real would become zero
// in a float, the far date of 2 to the power 40 seconds does not fit 32 bits, and the binary
// contains zero bytes, so its length cannot come from a terminator. The text rows stand on both
// sides of the 15-byte limit.
const TypedCase kTypedCases[] = {
    {"Text", "Q_text", ZEBAttrString, std::string("Grüße, 1"), std::string("untouched")},
    // An empty text is a value; 15 bytes are kept in place, 16 and more in a block.
    {"TextEmpty", "Q_text", ZEBAttrString, std::string(), std::string("untouched")},
    {"TextOf15Bytes", "Q_text", ZEBAttrString, std::string(15, 'a'), std::string("untouched")},
    {"TextOf16Bytes", "Q_text", ZEBAttrString, std::string(16, 'b'), std::string("untouched")},
    {"TextOf47Bytes", "Q_text", ZEBAttrString, std::string(46, 'c') + "d", std::string(99, 'u')},
    {"IntegerMin", "Q_int", ZEBAttrInteger, std::numeric_limits<std::int32_t>::min(),
     std::int32_t{424242}},
    {"IntegerMax", "Q_int", ZEBAttrInteger, std::numeric_limits<std::int32_t>::max(),
     std::int32_t{424242}},
    {"Real", "Q_real", ZEBAttrReal, -2.75e-300, 0.125},
    {"BooleanTrue", "Q_flag", ZEBAttrBoolean, true, false},
    {"BooleanFalse", "Q_flag", ZEBAttrBoolean, false, true},
    {"Binary", "Q_bytes", ZEBAttrBinary, Bytes{0, 255, 0, 7}, Bytes{kSentinelByte}},
    {"DateBefore1970", "Q_when", ZEBAttrDate, Seconds{-86400LL * 365 * 30}, Seconds{777}},
    {"DateFarAhead", "Q_when", ZEBAttrDate, Seconds{std::int64_t{1} << 40}, Seconds{777}},
};

class TypedAccess : public ClientCoreWorld, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedAccess, RoundTripsResetsAndLeavesTheOutputOfAnEmptyRead) {
  const TypedCase& c = GetParam();
  Ref("R", "QvTestItemRef");
  SpecVar spec = Spec(E("R"));
  AttrMgr manager(spec.Get(), key_);

  // An attribute without a value answers IsValuated with S_FALSE, which is a success code, while a
  // typed read fails with E_FAIL. Callers have to compare the first with S_OK and must not use
  // SUCCEEDED.
  RawValue out = c.sentinel;
  EXPECT_EQ(manager.IsValuated(c.attribute), S_FALSE);
  EXPECT_EQ(TypedGet(manager, c.type, c.attribute, out), E_FAIL);
  EXPECT_EQ(out, c.sentinel);

  ASSERT_EQ(TypedSet(manager, c.type, c.attribute, c.value), S_OK);
  EXPECT_EQ(Session().Read(E("R"), c.attribute), std::optional<RawValue>(c.value));
  EXPECT_EQ(manager.IsValuated(c.attribute), S_OK);
  out = c.sentinel;
  EXPECT_EQ(TypedGet(manager, c.type, c.attribute, out), S_OK);
  EXPECT_EQ(out, c.value);

  // A manager on the core entity sees the same value.
  AttrMgr onCore(Core(E("R")).Get(), key_);
  out = c.sentinel;
  EXPECT_EQ(TypedGet(onCore, c.type, c.attribute, out), S_OK);
  EXPECT_EQ(out, c.value);

  EXPECT_EQ(manager.Reset(c.attribute), S_OK);
  EXPECT_EQ(manager.IsValuated(c.attribute), S_FALSE);
  // Back to having no value, which is not the same as an empty one. In the row with the empty text
  // the same read gave a present but empty text before the reset.
  EXPECT_EQ(Session().Read(E("R"), c.attribute), std::nullopt);
  out = c.sentinel;
  EXPECT_EQ(TypedGet(manager, c.type, c.attribute, out), E_FAIL);
  EXPECT_EQ(out, c.sentinel);
}

INSTANTIATE_TEST_SUITE_P(EveryType, TypedAccess, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCoreWorld, TypedAccessToAnAttributeOfAnotherTypeFailsAndKeepsTheValue) {
  Ref("R", "QvTestItemRef");
  SpecVar spec = Spec(E("R"));
  AttrMgr manager(spec.Get(), key_);
  // Picks one case per type code, with later rows replacing earlier ones, so text is represented
  // by the 47-byte row. The codes must run from 0 to 5 and each needs a row: a larger code would
  // write past the array, and a gap would leave a null pointer for the loop below to follow.
  const TypedCase* byType[6] = {};
  for (const TypedCase& c : kTypedCases) byType[c.type] = &c;
  for (const TypedCase& target : kTypedCases) {
    for (const TypedCase* access : byType) {
      if (access->type == target.type) continue;
      SCOPED_TRACE(::testing::Message() << "type " << access->type << " on " << target.attribute);
      // Written afresh for each pair, so the comparison after the refused write is about this
      // attempt alone and not about damage left by an earlier one.
      Session().Write(E("R"), target.attribute, target.value);
      EXPECT_EQ(TypedSet(manager, access->type, target.attribute, access->value), E_FAIL);
      EXPECT_EQ(Session().Read(E("R"), target.attribute), std::optional<RawValue>(target.value));
      RawValue out = access->sentinel;
      EXPECT_EQ(TypedGet(manager, access->type, target.attribute, out), E_FAIL);
    }
  }
}

// Two attributes of one entity given the same longer text keep it once: each goes on with its own
// value whichever of them is changed or reset first (ASan tells a block freed too early or never).
TEST_F(ClientCoreWorld, AttributesGivenTheSameTextKeepTheirOwnValues) {
  const std::string longer = "Entity7::Function42";
  // The texts have 7 and 19 bytes. With 15 bytes as the most that is kept in place, the first
  // stays inside the value and the second needs a block, which is the case where two attributes
  // can share.
  for (const std::string& text : {std::string("Entity7"), longer}) {
    SCOPED_TRACE(text);
    Ref(text, "QvTestItemRef");
    SpecVar spec = Spec(E(text));
    AttrMgr manager(spec.Get(), key_);
    auto read = [&](const char* attribute) {
      // Starts with 40 characters, more than either text, so leftovers of a partial overwrite
      // would show. A failed read is turned into "none", which lets an attribute without a value
      // be compared like a text.
      ZEBUnicodeString out(std::string(40, 'x').c_str());
      return SUCCEEDED(manager.GetString(attribute, out)) ? out.Str() : std::string("none");
    };
    ASSERT_EQ(manager.SetString("Q_base", text.c_str()), S_OK);
    ASSERT_EQ(manager.SetString("Q_text", text.c_str()), S_OK);
    // Resets the attribute that was given the text first, and a few lines later the other one is
    // overwritten. Between them the two steps end a shared text from either side, and the
    // remaining attribute must still read it.
    ASSERT_EQ(manager.Reset("Q_base"), S_OK);
    EXPECT_EQ(read("Q_text"), text);
    EXPECT_EQ(read("Q_base"), "none");
    ASSERT_EQ(manager.SetString("Q_base", text.c_str()), S_OK);
    ASSERT_EQ(manager.SetString("Q_text", "other"), S_OK);
    EXPECT_EQ(read("Q_base"), text);
    EXPECT_EQ(read("Q_text"), "other");
    ASSERT_EQ(manager.SetString("Q_text", text.c_str()), S_OK);
    // Gives Q_base the text it already holds, while Q_text holds the same again. The old value
    // must not be let go before the new one is secured, since they may be one block.
    ASSERT_EQ(manager.SetString("Q_base", text.c_str()), S_OK);
    EXPECT_EQ(read("Q_base"), text);
    EXPECT_EQ(read("Q_text"), text);
    EXPECT_EQ(Session().Read(E(text), "Q_base"), std::optional<RawValue>(text));
  }
}

TEST_F(ClientCoreWorld, AMultiValuedAttributeRefusesTypedAccessAndResets) {
  Ref("R", "QvTestItemRef");
  SpecVar spec = Spec(E("R"));
  AttrMgr manager(spec.Get(), key_);
  const RawValue tags = Texts{"x", "y"};
  Session().Write(E("R"), "Q_tags", tags);
  ZEBUnicodeString text("untouched");
  // Typed access works on a single value and refuses the list in both directions. IsValuated and
  // Reset concern the attribute as a whole and so still work on it below.
  EXPECT_EQ(manager.GetString("Q_tags", text), E_FAIL);
  EXPECT_EQ(manager.SetString("Q_tags", "z"), E_FAIL);
  EXPECT_EQ(Session().Read(E("R"), "Q_tags"), std::optional<RawValue>(tags));
  EXPECT_EQ(manager.IsValuated("Q_tags"), S_OK);
  EXPECT_EQ(manager.Reset("Q_tags"), S_OK);
  EXPECT_EQ(Session().Read(E("R"), "Q_tags"), std::nullopt);
  EXPECT_EQ(manager.IsValuated("Q_tags"), S_FALSE);
}

TEST_F(ClientCoreWorld, AnUndeclaredAttributeGivesInvalidArgToEveryOperation) {
  Ref("R", "QvTestItemRef");
  SpecVar spec = Spec(E("R"));
  AttrMgr manager(spec.Get(), key_);
  // V_grantees is a link collection of another type, q_text differs from a declared name in letter
  // case, and the last name is empty. The answer is E_INVALIDARG, apart from E_FAIL, which stands
  // for a declared attribute with the wrong type or no value.
  for (const char* name : {"Q_nope", "V_grantees", "q_text", ""}) {
    for (const ManagerOp& op : ManagerOps()) {
      bool touched = false;
      EXPECT_EQ(op.run(manager, name, spec.Get(), touched), E_INVALIDARG)
          << op.name << " of \"" << name << "\"";
      EXPECT_FALSE(touched) << op.name;
    }
  }
}

struct AuthorizedCase {
  const char* name;
  EntityKind kind;
  const char* type;  // of a reference or connection; the reference instantiated for an instance
  const char* attribute;
  // At least two are needed: the first is the value kept during the refusals, and the second is
  // put into lower case to make a near miss, so it has to begin with a capital letter.
  std::vector<std::string> values;
};
void PrintTo(const AuthorizedCase& c, std::ostream* out) {
  *out << c.name;
}

const AuthorizedCase kAuthorizedCases[] = {
    {"TestColour", EntityKind::Reference, "QvTestItemRef", "Q_colour", {"Red", "Green"}},
    {"AciAccess",
     EntityKind::Reference,
     "PLMPosAuthACIRef",
     "V_access",
     {"Neutral", "Read", "Write", "Delete", "Undefined"}},
    {"AuthorizationPrivilege",
     EntityKind::Connection,
     "PLMPosAuthorizationCnx",
     "V_privilege",
     {"Revoke", "Grant", "Public", "Undefined"}},
    {"ConditionInstanceType",
     EntityKind::Instance,
     "PLMPosConditionRef",
     "V_type",
     {"Privilege", "Mask", "PreFilter", "PostFilter", "Undefined"}},
};

class AuthorizedValues : public ClientCoreWorld,
                         public ::testing::WithParamInterface<AuthorizedCase> {
 public:
  AuthorizedValues() {
    const AuthorizedCase& c = GetParam();
    Ref("aci", "PLMPosAuthACIRef");
    // A second entity of a valid type, used as the wrong owner of an authorized value.
    Ref("other", "PLMPosAuthACIRef");
    switch (c.kind) {
      case EntityKind::Reference:
        Ref("e", c.type);
        break;
      case EntityKind::Connection:
        Cnx("e", "aci", c.type);
        break;
      case EntityKind::Instance:
        // An instance takes its type from the reference it instantiates, so the reference is made
        // first and the attribute under test belongs to the instance, not to it.
        Ref("of", c.type);
        Inst("e", "aci", "of");
        break;
    }
  }
};

TEST_P(AuthorizedValues, OnlyTheAuthorizedValuesAreWritten) {
  const AuthorizedCase& c = GetParam();
  SpecVar spec = Spec(E("e"));
  AttrMgr manager(spec.Get(), key_);
  for (const std::string& value : c.values) {
    SCOPED_TRACE(value);
    ASSERT_EQ(manager.SetString(c.attribute, ZEBUnicodeString(value)), S_OK);
    EXPECT_EQ(Session().Read(E("e"), c.attribute), std::optional<RawValue>(value));
    AuthorizedValue* got = nullptr;
    ASSERT_EQ(manager.GetAuthorizedValue(c.attribute, got), S_OK);
    ASSERT_NE(got, nullptr);
    // The object belongs to the caller. The smart pointer frees it at the end of each turn, after
    // its text, attribute name and owner were compared.
    const std::unique_ptr<AuthorizedValue> owned(got);
    ZEBUnicodeString text;
    EXPECT_EQ(got->GetValue(text), S_OK);
    EXPECT_EQ(text.Str(), value);
    EXPECT_EQ(got->AttributeName().Str(), c.attribute);
    EXPECT_EQ(BaseOf(got->Owner()), E("e").Get());
  }
  // Back to the first value through an authorized value.
  const std::string kept = c.values.front();
  // The loop ended on the last value, so going back to the first is a visible change. It then
  // serves as the value that the refused writes below must leave alone.
  ASSERT_EQ(manager.SetAuthorizedValue(c.attribute,
                                       AuthorizedValue(spec.Get(), c.attribute, kept.c_str())),
            S_OK);
  EXPECT_EQ(Session().Read(E("e"), c.attribute), std::optional<RawValue>(kept));

  // Outside the set (letter case counts), for another attribute or for another entity.
  std::string lower = c.values[1];
  // Shifts a capital letter into lower case: for "Green", 'G' is 71, and 71 - 65 + 97 gives 103,
  // which is 'g'. The rest of the word stays, so the letter case of one character is what makes it
  // invalid.
  lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
  SpecVar other = Spec(E("other"));
  for (const std::string& refused : {std::string("Bogus"), lower}) {
    EXPECT_EQ(manager.SetString(c.attribute, ZEBUnicodeString(refused)), E_FAIL) << refused;
    EXPECT_EQ(manager.SetAuthorizedValue(c.attribute,
                                         AuthorizedValue(spec.Get(), c.attribute, refused.c_str())),
              E_FAIL)
        << refused;
  }
  // The text itself is an authorized one here, and the attribute name or the owner does not match.
  // Both are refused, with the code left open. The text is the second value, so a write that
  // slipped through would differ from the kept one.
  EXPECT_TRUE(FAILED(manager.SetAuthorizedValue(
      c.attribute, AuthorizedValue(spec.Get(), "V_description", c.values[1].c_str()))));
  EXPECT_TRUE(FAILED(manager.SetAuthorizedValue(
      c.attribute, AuthorizedValue(other.Get(), c.attribute, c.values[1].c_str()))));
  EXPECT_EQ(Session().Read(E("e"), c.attribute), std::optional<RawValue>(kept));
}

INSTANTIATE_TEST_SUITE_P(EveryAuthorizedAttribute, AuthorizedValues,
                         ::testing::ValuesIn(kAuthorizedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCoreWorld, GetAuthorizedValueNeedsAuthorizedValuesAndAValue) {
  Ref("R", "QvTestItemRef", {{"Q_text", std::string("free")}});
  SpecVar spec = Spec(E("R"));
  AttrMgr manager(spec.Get(), key_);
  for (const char* attribute : {"Q_text", "Q_colour"}) {  // no authorized values; no value
    // E_FAIL covers both reasons, an attribute without a set of authorized values and one without
    // a current value. The output stays null, so deleting it afterwards does nothing.
    AuthorizedValue* got = nullptr;
    EXPECT_EQ(manager.GetAuthorizedValue(attribute, got), E_FAIL) << attribute;
    EXPECT_EQ(got, nullptr) << attribute;
    delete got;
  }
}

TEST_F(ClientCoreWorld, UsageChangesOnlyThroughTheCoreEntity) {
  Ref("aci", "PLMPosAuthACIRef");
  SpecVar spec = Spec(E("aci"));
  AttrMgr manager(spec.Get(), key_);
  // V_usage is a declared text, yet the manager refuses to write it, with and without a value in
  // place. SetUsage on the core entity is the way in, and it sets the usage and the nature in one
  // call; reading through the manager is allowed.
  EXPECT_EQ(manager.SetString("V_usage", "Written"), E_FAIL);
  EXPECT_EQ(Session().Read(E("aci"), "V_usage"), std::nullopt);

  CoreVar core = Core(E("aci"));
  ASSERT_EQ(core->SetUsage("", "Design", AuthorizedValue(spec.Get(), "V_nature", "Definition")),
            S_OK);
  EXPECT_EQ(Session().Read(E("aci"), "V_usage"), std::optional<RawValue>(std::string("Design")));
  EXPECT_EQ(Session().Read(E("aci"), "V_nature"),
            std::optional<RawValue>(std::string("Definition")));
  ZEBUnicodeString usage;
  EXPECT_EQ(manager.GetString("V_usage", usage), S_OK);
  EXPECT_EQ(usage.Str(), "Design");
  EXPECT_EQ(manager.SetString("V_usage", "Written"), E_FAIL);
  EXPECT_EQ(usage.Str(), "Design");
  EXPECT_EQ(Session().Read(E("aci"), "V_usage"), std::optional<RawValue>(std::string("Design")));
}

TEST_F(ClientCoreWorld, UsageChangesAreRecordedWithTheirContextAndNature) {
  Ref("aci", "PLMPosAuthACIRef");
  Ref("cond", "PLMPosConditionRef");
  SpecVar aci = Spec(E("aci"));
  SpecVar cond = Spec(E("cond"));
  ASSERT_EQ(Core(E("aci"))->SetUsage("made", "Design",
                                     AuthorizedValue(aci.Get(), "V_nature", "Definition")),
            S_OK);
  ASSERT_EQ(
      Core(E("cond"))->SetUsage("", "", AuthorizedValue(cond.Get(), "V_nature", "Specification")),
      S_OK);
  // A refused change is not one.
  EXPECT_EQ(Core(E("aci"))->SetUsage("x", "Y", AuthorizedValue(aci.Get(), "V_nature", "Bogus")),
            E_FAIL);
  using zeb::standin::UsageChange;
  // The fields are the entity's number, the context, the usage and the nature, the last three in
  // the order of the SetUsage arguments. An empty context or usage is recorded as empty and is not
  // left out.
  EXPECT_THAT(Session().UsageChanges(),
              ElementsAre(UsageChange{Session().IdOf(E("aci")), "made", "Design", "Definition"},
                          UsageChange{Session().IdOf(E("cond")), "", "", "Specification"}));
}

TEST_F(ClientCoreWorld, ATypeCodeOutsideTheKnownOnesIsRefusedByTypedAccess) {
  TypeSpec odd = Type("QvTestOddRef", EntityKind::Reference,
                      {Attr("Q_odd", static_cast<AttrTypes>(9)), Attr("Q_text", ZEBAttrString)});
  Session().DeclareType(odd);
  Ref("odd", "QvTestOddRef");
  CoreVar core = Core(E("odd"));
  ZEBVar<ZEBIAdpType> adpType;
  ASSERT_EQ(core->GetEntityType(adpType.Put()), S_OK);
  ZEBVar<ZEBPLMType> type;
  ASSERT_EQ(ZEBPLMType::GetPLMTypeFromAdpType(adpType.Get(), type.Put()), S_OK);
  ZEBVar<ZEBPLMAttribute> attribute;
  ASSERT_EQ(type->GetAttribute(ZEBAttributeLookupInherited, "Q_odd", attribute.Put()), S_OK);
  AttrTypes code = ZEBAttrString;
  EXPECT_EQ(attribute->GetAttributeType(code), S_OK);
  // The dictionary passes the unknown code through unchanged. The six typed accesses then fail
  // because none of their codes equals 9, and IsValuated at the end confirms that no attempt left
  // a value.
  EXPECT_EQ(code, 9);

  AttrMgr manager(Spec(E("odd")).Get(), key_);
  for (const TypedCase& c : kTypedCases) {
    EXPECT_EQ(TypedSet(manager, c.type, "Q_odd", c.value), E_FAIL) << c.name;
    RawValue out = c.sentinel;
    EXPECT_EQ(TypedGet(manager, c.type, "Q_odd", out), E_FAIL) << c.name;
  }
  EXPECT_EQ(manager.IsValuated("Q_odd"), S_FALSE);
}

// ---- types ----

TEST_F(ClientCoreWorld, EntitiesGiveTheirTypeAndItsPLMType) {
  AddSecurityObjects();
  Ref("R", "QvTestItemRef");
  const std::pair<const char*, const char*> cases[] = {{"aci", "PLMPosAuthACIRef"},
                                                       {"auth", "PLMPosAuthorizationCnx"},
                                                       {"condInst", "PLMPosConditionInst"},
                                                       {"org", "PLMPosOrganizationRef"},
                                                       {"R", "QvTestItemRef"}};
  for (const auto& [entity, name] : cases) {
    SCOPED_TRACE(entity);
    ZEBVar<ZEBIAdpType> adpType;
    ASSERT_EQ(Core(E(entity))->GetEntityType(adpType.Put()), S_OK);
    ASSERT_TRUE(adpType);
    ZEBString typeName;
    EXPECT_EQ(adpType->GetTypeName(typeName), S_OK);
    EXPECT_EQ(typeName.Str(), name);
    EXPECT_EQ(Session().TypeOf(E(entity)), name);
    ZEBVar<ZEBPLMType> type;
    ASSERT_EQ(ZEBPLMType::GetPLMTypeFromAdpType(adpType.Get(), type.Put()), S_OK);
    ASSERT_TRUE(type);
    // Cleared first, so that the second answer cannot be the name left over from the first.
    typeName = ZEBString();
    EXPECT_EQ(type->GetTypeName(typeName), S_OK);
    EXPECT_EQ(typeName.Str(), name);
  }
  ZEBVar<ZEBIAdpType> adpType;
  ASSERT_EQ(Core(E("R"))->GetEntityType(adpType.Put()), S_OK);
  ZEBVar<ZEBPLMType> kept;
  ASSERT_EQ(ZEBPLMType::GetPLMTypeFromAdpType(adpType.Get(), kept.Put()), S_OK);
  // Starts as a valid type, so the call with a null argument has to clear it. It owns no reference
  // of its own.
  ZEBPLMType* none = kept.Get();
  EXPECT_EQ(ZEBPLMType::GetPLMTypeFromAdpType(nullptr, none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  // Guards against an unexpected new object. If the output still held the earlier type, releasing
  // it here would take away a reference that the variable above still counts on.
  if (none && none != kept.Get()) none->Release();
}

TEST_F(ClientCoreWorld, GetAttributeFindsOwnOrInheritedAttributes) {
  AddSecurityObjects();
  Ref("R", "QvTestItemRef");
  struct Case {
    const char* entity;
    int option;
    const char* attribute;
    bool found;
  };
  // The two lookup options differ by where an attribute was declared. Q_text is declared on the
  // item and found with both, so the inherited lookup includes a type's own attributes. Q_base
  // comes from the base type and is missed by the own lookup, as is V_id on the ACI.
  const Case cases[] = {
      {"aci", ZEBAttributeLookupInherited, "V_id", true},
      {"aci", ZEBAttributeLookupOwn, "V_id", false},
      {"aci", ZEBAttributeLookupInherited, "PLM_ExternalID", true},
      {"aci", ZEBAttributeLookupInherited, "V_description", true},
      {"aci", ZEBAttributeLookupInherited, "V_usage", true},
      {"aci", ZEBAttributeLookupInherited, "V_nature", true},
      {"aci", ZEBAttributeLookupInherited, "V_access", true},
      {"aci", ZEBAttributeLookupInherited, "V_nope", false},
      {"auth", ZEBAttributeLookupInherited, "V_expiration", true},
      {"auth", ZEBAttributeLookupInherited, "V_id", true},
      {"R", ZEBAttributeLookupOwn, "Q_text", true},
      {"R", ZEBAttributeLookupInherited, "Q_text", true},
      {"R", ZEBAttributeLookupOwn, "Q_base", false},
      {"R", ZEBAttributeLookupInherited, "Q_base", true},
      {"R", ZEBAttributeLookupInherited, "Q_note", false},  // its instances' attribute
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.entity << " " << c.option << " " << c.attribute);
    ZEBVar<ZEBIAdpType> adpType;
    ASSERT_EQ(Core(E(c.entity))->GetEntityType(adpType.Put()), S_OK);
    ZEBVar<ZEBPLMType> type;
    ASSERT_EQ(ZEBPLMType::GetPLMTypeFromAdpType(adpType.Get(), type.Put()), S_OK);
    ZEBVar<ZEBPLMAttribute> attribute;
    EXPECT_EQ(type->GetAttribute(c.option, c.attribute, attribute.Put()), c.found ? S_OK : E_FAIL);
    EXPECT_EQ(!!attribute, c.found);
  }
}

TEST_F(ClientCoreWorld, AttributesTellTheirTypeCodeAndCount) {
  AddSecurityObjects();
  Ref("R", "QvTestItemRef");
  struct Case {
    const char* entity;
    const char* attribute;
    AttrTypes type;
    bool multi;
  };
  const Case cases[] = {
      {"R", "Q_text", ZEBAttrString, false},        {"R", "Q_int", ZEBAttrInteger, false},
      {"R", "Q_bytes", ZEBAttrBinary, false},       {"R", "Q_real", ZEBAttrReal, false},
      {"R", "Q_when", ZEBAttrDate, false},          {"R", "Q_flag", ZEBAttrBoolean, false},
      {"R", "Q_tags", ZEBAttrString, true},         {"R", "Q_colour", ZEBAttrString, false},
      {"aci", "V_id", ZEBAttrString, false},        {"aci", "V_access", ZEBAttrString, false},
      {"auth", "V_expiration", ZEBAttrDate, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    ZEBVar<ZEBIAdpType> adpType;
    ASSERT_EQ(Core(E(c.entity))->GetEntityType(adpType.Put()), S_OK);
    ZEBVar<ZEBPLMType> type;
    ASSERT_EQ(ZEBPLMType::GetPLMTypeFromAdpType(adpType.Get(), type.Put()), S_OK);
    ZEBVar<ZEBPLMAttribute> attribute;
    ASSERT_EQ(type->GetAttribute(ZEBAttributeLookupInherited, c.attribute, attribute.Put()), S_OK);
    // No valid type code, so a call that succeeds without writing its output fails the comparison
    // for each of the types below.
    AttrTypes code = static_cast<AttrTypes>(-1);
    EXPECT_EQ(attribute->GetAttributeType(code), S_OK);
    EXPECT_EQ(code, c.type);
    // The negative answer S_FALSE is a success code too, so the result has to be compared and
    // SUCCEEDED would take a single-valued attribute for a multi-valued one.
    EXPECT_EQ(attribute->IsMultiValuated(), c.multi ? S_OK : S_FALSE);
  }
}

// ---- knowledge types and creation ----

TEST_F(ClientCoreWorld, KnowledgeTypesAreFoundByName) {
  for (const char* name : {"PLMPosAuthACIRef", "PLMPosAuthorizationCnx", "PLMPosConditionInst",
                           "PLMPosPersonRef", "QvTestItemRef", "QvTestLinkCnx"}) {
    ZEBIType_var type;
    ASSERT_EQ(ZEBCkePLMNavPublicServices::RetrieveKnowledgeType(name, type), S_OK) << name;
    ASSERT_TRUE(type) << name;
    ZEBString typeName;
    EXPECT_EQ(type->GetTypeName(typeName), S_OK);
    EXPECT_EQ(typeName.Str(), name);
  }
  for (const char* name : {"NoSuchType", "", "plmposauthaciref", "PCCMemPLMPosAuthACIRef"}) {
    // Filled with a valid type before the lookup, so a miss must clear it. Among the names that
    // miss are one in lower case and a late type name: types are found by their declared name
    // alone, letter for letter.
    ZEBIType_var type = KnowledgeType("QvTestItemRef");
    EXPECT_EQ(ZEBCkePLMNavPublicServices::RetrieveKnowledgeType(name, type), E_FAIL) << name;
    EXPECT_FALSE(type) << name;
  }
}

TEST_F(ClientCoreWorld, AWithdrawnKnowledgeTypeIsNotFoundUntilRestored) {
  ZEBIType_var type = KnowledgeType("PLMPosAuthACIRef");
  Session().WithdrawKnowledgeType("PLMPosAuthACIRef");
  // A copy of the valid type, so the failing lookup has something to clear. The original handle
  // stays for the comparison at the end.
  ZEBIType_var missing = type;
  EXPECT_EQ(ZEBCkePLMNavPublicServices::RetrieveKnowledgeType("PLMPosAuthACIRef", missing), E_FAIL);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(KnowledgeType("PLMPosConditionRef"));            // the others stay
  EXPECT_TRUE(Session().CreateReference("PLMPosAuthACIRef"));  // the host still makes them
  EXPECT_THROW(Session().WithdrawKnowledgeType("NoSuchType"), std::invalid_argument);
  Session().RestoreKnowledgeType("PLMPosAuthACIRef");
  // The same object as before: withdrawing hides the type from the lookup and does not destroy or
  // rebuild it. The handle was held all along, so equal addresses are meaningful.
  EXPECT_EQ(KnowledgeType("PLMPosAuthACIRef").Get(), type.Get());
}

// A new entity answers both base ids with the principal the host knows it by.
void ExpectNewEntity(const SpecVar& made, ZEBBaseUnknown* principal) {
  // An ASSERT in a helper leaves the helper and not the calling test, which goes on with its own
  // checks.
  ASSERT_TRUE(made);
  void* base = nullptr;
  ASSERT_EQ(made->QueryInterface(IID_ZEBBaseUnknown, &base), S_OK);
  // A successful query carries a reference, which Attach adopts. The test asks under the interface
  // id and again under the class id, and both have to lead to the pointer the host uses for the
  // entity.
  ZEBBaseUnknown_var byIid = ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(base));
  base = nullptr;
  ASSERT_EQ(made->QueryInterface(CLSID_ZEBBaseUnknown, &base), S_OK);
  ZEBBaseUnknown_var byClsid = ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(base));
  EXPECT_EQ(byIid.Get(), principal);
  EXPECT_EQ(byClsid.Get(), principal);
}

TEST_F(ClientCoreWorld, CreationServicesMakeEntitiesOfTheirKindWhereAsked) {
  AddSecurityObjects();
  Ref("R", "QvTestItemRef");
  TxVar current;
  // Some creations below pass the current transaction and others pass null. Both are accepted, so
  // null stands for the current one.
  ASSERT_EQ(ZEBPLMClientCore::GetCurrent(current.Put()), S_OK);
  const std::size_t entities = Session().EntityCount();

  SpecVar reference;
  ASSERT_EQ(
      ZEBCkePLMCoreServices::CreateReferenceFromType(KnowledgeType("QvTestItemRef").Get(), nullptr,
                                                     key_, reference.Put(), current.Get(), 0),
      S_OK);
  ZEBBaseUnknown_var newRef = Name("newRef", ZEBCast<ZEBBaseUnknown>(reference));
  EXPECT_EQ(Session().TypeOf(newRef), "QvTestItemRef");
  EXPECT_STREQ(newRef->IsA(), "PCCMemQvTestItemRef");

  SpecVar connection;
  ASSERT_EQ(ZEBCkePLMCoreServices::CreateConnectionFromType(
                KnowledgeType("PLMPosAuthorizationCnx").Get(), nullptr, key_, RefView("aci").Get(),
                connection.Put(), nullptr),
            S_OK);
  ZEBBaseUnknown_var newCnx = Name("newCnx", ZEBCast<ZEBBaseUnknown>(connection));
  // Lists follow creation order, so the last connection under aci is the one just made. Comparing
  // it with the service's output shows that both name one entity.
  ExpectNewEntity(connection, Session().Connections(E("aci")).back().Get());
  EXPECT_EQ(Session().TypeOf(newCnx), "PLMPosAuthorizationCnx");
  EXPECT_THAT(Children("aci", ZEBListConnections), ElementsAre("auth", "newCnx"));
  EXPECT_EQ(NameOf(Session().Parent(newCnx).Get()), "aci");

  // The reference type names the instance type.
  SpecVar instance;
  int flags = 0;
  ASSERT_EQ(ZEBCkePLMCoreServices::CreateInstanceFromType(
                nullptr, key_, RefView("aci").Get(), Spec(E("cond")).Get(), instance.Put(), nullptr,
                ZEBIType_var(), nullptr, 0, 0, &flags),
            S_OK);
  ZEBBaseUnknown_var newInst = Name("newInst", ZEBCast<ZEBBaseUnknown>(instance));
  ExpectNewEntity(instance, Session().Instances(E("aci")).back().Get());
  EXPECT_EQ(Session().TypeOf(newInst), "PLMPosConditionInst");
  EXPECT_STREQ(newInst->IsA(), "PCCMemPLMPosConditionInst");
  EXPECT_THAT(Children("aci", ZEBListInstances), ElementsAre("condInst", "newInst"));
  EXPECT_THAT(UsingInstances("cond"), ElementsAre("condInst", "newInst"));
  SpecVar of;
  EXPECT_EQ(InstView("newInst")->GetInstanceOf(of.Put()), S_OK);
  EXPECT_EQ(NameOf(of.Get()), "cond");

  // An instance type given takes the place of the reference type's.
  SpecVar typed;
  ASSERT_EQ(ZEBCkePLMCoreServices::CreateInstanceFromType(
                nullptr, key_, RefView("R").Get(), Spec(newRef).Get(), typed.Put(), current.Get(),
                KnowledgeType("QvTestItemInst"), nullptr, 0, 0, &flags),
            S_OK);
  ZEBBaseUnknown_var newTyped = Name("newTyped", ZEBCast<ZEBBaseUnknown>(typed));
  EXPECT_EQ(Session().TypeOf(newTyped), "QvTestItemInst");
  // The reference made at the start is checked through the instance that was created from it.
  ExpectNewEntity(reference, Session().InstanceOf(newTyped).Get());
  EXPECT_THAT(UsingInstances("newRef"), ElementsAre("newTyped"));
  // Four creations succeeded: a reference, a connection and two instances. A higher count would
  // mean that a service made something on the side.
  EXPECT_EQ(Session().EntityCount(), entities + 4);
}

TEST_F(ClientCoreWorld, CreationRefusalsMakeNothing) {
  AddSecurityObjects();
  Ref("R", "QvTestItemRef");
  Ref("gone", "QvTestItemRef");
  Inst("inst", "R", "gone");
  // Opened before the deletion, since a deleted entity gives no core. The creation cases need a
  // true parent view whose entity is gone, as opposed to a null or a foreign one.
  RefVar goneParent = RefView("gone");
  SpecVar goneReference = Spec(E("gone"));
  ASSERT_EQ(Delete({"gone"}), S_OK);

  const ZEBIType_var item = KnowledgeType("QvTestItemRef");
  const ZEBIType_var itemInst = KnowledgeType("QvTestItemInst");
  const ZEBIType_var link = KnowledgeType("QvTestLinkCnx");
  const RefVar parent = RefView("R");
  const SpecVar noReference;
  const SpecVar ofItem = Spec(Ref("ofItem", "QvTestItemRef"));
  const SpecVar anInstance = Spec(E("condInst"));
  const RefVar foreignParent = RefVar::Attach(new ForeignReference);
  const TxVar foreignTransaction = TxVar::Attach(new ForeignTransaction);
  // Never dereferenced: a creation given an environment or parameters is refused first.
  int notAnEnvironment = 0;
  auto* environment = reinterpret_cast<ZEBPLMCreationEnvironment*>(&notAnEnvironment);
  auto* parameters = reinterpret_cast<ZEBPLMCreationParameters*>(&notAnEnvironment);
  int flags = 0;

  using Creation = std::function<HRESULT(ZEBIPLMClientCoreSpecializedEntity*&)>;
  auto reference_from = [&](ZEBIType* type, ZEBPLMCreationEnvironment* env,
                            ZEBIPLMClientCoreTransaction* tx) -> Creation {
    // The raw pointers are copied into the function and hold nothing. The variables above must
    // therefore live until the cases have run, among them the foreign parent and the foreign
    // transaction.
    return [=, this](ZEBIPLMClientCoreSpecializedEntity*& out) {
      return ZEBCkePLMCoreServices::CreateReferenceFromType(type, env, key_, out, tx, 0);
    };
  };
  auto connection_from = [&](ZEBIType* type, ZEBIPLMClientCoreReference* under,
                             ZEBPLMCreationEnvironment* env) -> Creation {
    return [=, this](ZEBIPLMClientCoreSpecializedEntity*& out) {
      return ZEBCkePLMCoreServices::CreateConnectionFromType(type, env, key_, under, out, nullptr);
    };
  };
  auto instance_of = [&](ZEBIPLMClientCoreReference* under, ZEBIPLMClientCoreSpecializedEntity* of,
                         const ZEBIType_var& type, ZEBPLMCreationParameters* extra) -> Creation {
    // The type parameter is a reference and is often bound to a temporary. Capturing by copy
    // stores the handle itself, so it is still valid when the case runs later. The flags are
    // captured by reference because the service wants a pointer to a writable int.
    return [=, this, &flags](ZEBIPLMClientCoreSpecializedEntity*& out) {
      return ZEBCkePLMCoreServices::CreateInstanceFromType(nullptr, key_, under, of, out, nullptr,
                                                           type, extra, 0, 0, &flags);
    };
  };
  struct Case {
    const char* what;
    std::optional<HRESULT> result;  // none: any failure
    Creation service;
  };
  // A row spoils one argument of an otherwise usable call and leaves the key good, so the result
  // can be traced to that argument.
  const Case cases[] = {
      {"reference from a connection type", E_INVALIDARG,
       reference_from(link.Get(), nullptr, nullptr)},
      {"reference from an instance type", E_INVALIDARG,
       reference_from(itemInst.Get(), nullptr, nullptr)},
      {"reference from no type", std::nullopt, reference_from(nullptr, nullptr, nullptr)},
      {"reference with an environment", E_INVALIDARG,
       reference_from(item.Get(), environment, nullptr)},
      {"reference in a transaction not the current one", std::nullopt,
       reference_from(item.Get(), nullptr, foreignTransaction.Get())},
      {"connection from a reference type", E_INVALIDARG,
       connection_from(item.Get(), parent.Get(), nullptr)},
      {"connection under no parent", E_INVALIDARG, connection_from(link.Get(), nullptr, nullptr)},
      {"connection under a deleted parent", E_INVALIDARG,
       connection_from(link.Get(), goneParent.Get(), nullptr)},
      {"connection under a reference of no session", E_INVALIDARG,
       connection_from(link.Get(), foreignParent.Get(), nullptr)},
      {"connection with an environment", E_INVALIDARG,
       connection_from(link.Get(), parent.Get(), environment)},
      {"instance under no parent", E_INVALIDARG,
       instance_of(nullptr, ofItem.Get(), ZEBIType_var(), nullptr)},
      {"instance under a deleted parent", E_INVALIDARG,
       instance_of(goneParent.Get(), ofItem.Get(), ZEBIType_var(), nullptr)},
      {"instance under a reference of no session", E_INVALIDARG,
       instance_of(foreignParent.Get(), ofItem.Get(), ZEBIType_var(), nullptr)},
      {"instance of nothing", std::nullopt,
       instance_of(parent.Get(), noReference.Get(), ZEBIType_var(), nullptr)},
      {"instance of a deleted reference", std::nullopt,
       instance_of(parent.Get(), goneReference.Get(), ZEBIType_var(), nullptr)},
      {"instance of an instance", std::nullopt,
       instance_of(parent.Get(), anInstance.Get(), ZEBIType_var(), nullptr)},
      {"instance of a reference type", E_INVALIDARG,
       instance_of(parent.Get(), ofItem.Get(), item, nullptr)},
      {"instance with parameters", E_INVALIDARG,
       instance_of(parent.Get(), ofItem.Get(), ZEBIType_var(), parameters)},
  };
  const std::size_t entities = Session().EntityCount();
  for (const Case& c : cases) {
    // A raw pointer, started at null for each case. If a refused service handed something out, the
    // check reports it and the release below gives the reference back, so later cases are not
    // disturbed.
    ZEBIPLMClientCoreSpecializedEntity* out = nullptr;
    const HRESULT result = c.service(out);
    if (c.result) {
      EXPECT_EQ(result, *c.result) << c.what;
    } else {
      EXPECT_TRUE(FAILED(result)) << c.what << ": " << result;
    }
    EXPECT_EQ(out, nullptr) << c.what;
    if (out) out->Release();
    EXPECT_EQ(Session().EntityCount(), entities) << c.what;
  }
  EXPECT_THAT(Children("R", 5), IsEmpty());  // "inst" went with "gone"
}

// ---- link collections ----

class LinkCollections : public ClientCoreWorld {
 public:
  LinkCollections() {
    AddSecurityObjects();
    auth_ = CnxView("auth");
  }
  HRESULT Add(const char* target, int position) const {
    // Position 0 appends. A position from 1 up to the count inserts before the element standing
    // there, and count + 1 appends as well.
    return auth_->AddTarget("V_grantees", Linkable(target).Get(), position, key_);
  }
  std::vector<std::string> Grantees() const {
    std::vector<std::string> targets = Targets("auth", "V_grantees");
    // Each reading through the view is compared with the host's, so a test that asks for the
    // grantees also checks that the two agree at that moment.
    EXPECT_EQ(targets, HostTargets("auth", "V_grantees"));
    return targets;
  }
  CnxVar auth_;
};

TEST_F(LinkCollections, AddTargetAppendsOrInsertsAndKeepsDuplicatesInOrder) {
  EXPECT_THAT(Grantees(), IsEmpty());
  EXPECT_EQ(Add("org", 0), S_OK);
  EXPECT_EQ(Add("person", 0), S_OK);
  EXPECT_THAT(Grantees(), ElementsAre("org", "person"));
  // Inserts before the first element: org and person move to positions 2 and 3.
  EXPECT_EQ(Add("project", 1), S_OK);
  EXPECT_THAT(Grantees(), ElementsAre("project", "org", "person"));
  EXPECT_EQ(Add("org", 4), S_OK);  // count + 1
  // The collection is project, org, person, org at this point. Position 3 puts the new person in
  // front of the one already there, so the two stand side by side and neither replaces the other.
  EXPECT_EQ(Add("person", 3), S_OK);
  EXPECT_THAT(Grantees(), ElementsAre("project", "org", "person", "person", "org"));
  int count = 0;
  EXPECT_EQ(auth_->CountTargets("V_grantees", key_, count), S_OK);
  EXPECT_EQ(count, 5);

  // With five targets, count + 1 is 6, so 7 would leave a gap. Neither this position nor a
  // negative one may be moved to the nearest valid place.
  for (const int position : {7, -1}) {
    EXPECT_TRUE(FAILED(Add("org", position))) << position;
  }
  EXPECT_TRUE(FAILED(auth_->AddTarget("V_grantees", nullptr, 0, key_)));
  EXPECT_THAT(Grantees(), ElementsAre("project", "org", "person", "person", "org"));
}

TEST_F(LinkCollections, RemoveTargetTakesOutOnePositionAndLaterOnesMoveDown) {
  for (const char* target : {"org", "person", "project", "person"}) ASSERT_EQ(Add(target, 0), S_OK);
  // Takes out the first of the two persons. The second moves from position 4 to 3, which is where
  // the next removal finds it.
  EXPECT_EQ(auth_->RemoveTarget("V_grantees", 2, key_), S_OK);
  EXPECT_THAT(Grantees(), ElementsAre("org", "project", "person"));
  EXPECT_EQ(auth_->RemoveTarget("V_grantees", 3, key_), S_OK);
  EXPECT_THAT(Grantees(), ElementsAre("org", "project"));
  // Two targets are left, so 3 is just past the end. Position 0, which means appending in
  // AddTarget, has no such meaning for removing or reading.
  for (const int position : {0, 3, -1}) {
    EXPECT_TRUE(FAILED(auth_->RemoveTarget("V_grantees", position, key_))) << position;
    LinkVar target;
    EXPECT_TRUE(FAILED(auth_->GetTarget("V_grantees", position, key_, target.Put()))) << position;
    EXPECT_FALSE(target) << position;
  }
  EXPECT_THAT(Grantees(), ElementsAre("org", "project"));
}

// Removals from the last position to the first (a grantee's removal), from the first to the
// last, and insertions and host links between them: every way of reading the collection (its
// positions, the host, a walker) agrees with a plain list after each step, and so does a deletion.
TEST_F(LinkCollections, RemovalsAndInsertionsAnywhereKeepTheOrder) {
  struct Step {
    char what;  // 'a' AddTarget, 'r' RemoveTarget, 'h' the host's link
    int position;
    const char* target;
  };
  // The positions fit the length reached by then. Removing 7, 5 and 2 from the seven leaves org,
  // project, person, project; inserting org at 3 gives org, project, org, person, project. After
  // the last step the list is org, project, person, project, person.
  const Step steps[] = {
      {'r', 7, nullptr},  {'r', 5, nullptr},   {'r', 2, nullptr}, {'a', 3, "org"},
      {'r', 1, nullptr},  {'h', 0, "project"}, {'r', 2, nullptr}, {'r', 3, nullptr},
      {'a', 0, "person"}, {'a', 1, "org"},     {'r', 5, nullptr}, {'h', 0, "person"},
  };
  std::vector<std::string> model = {"org", "person",  "project", "person",
                                    "org", "project", "person"};
  for (const std::string& target : model) ASSERT_EQ(Add(target.c_str(), 0), S_OK);
  const auto walked = [&] {
    // Made anew for each walk, because a walker gives the targets as they were when it was made.
    // The loop ends with the failure that marks the end, and each entity's reference is adopted
    // and released on the way.
    ZEBPLMClientCoreCnxCollectionMgr walker(Spec(E("auth")).Get(), "V_grantees", key_);
    std::vector<std::string> names;
    void* out = nullptr;
    while (SUCCEEDED(walker.NextTarget(IID_ZEBIPLMClientCoreSpecializedEntity, &out))) {
      auto entity = SpecVar::Attach(static_cast<ZEBIPLMClientCoreSpecializedEntity*>(out));
      names.push_back(NameOf(entity.Get()));
    }
    return names;
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.what << " " << step.position);
    if (step.what == 'r') {
      ASSERT_EQ(auth_->RemoveTarget("V_grantees", step.position, key_), S_OK);
      // Positions count from 1 and iterators from 0, so position 2 is begin() + 1. The insertion
      // below uses the same shift and treats 0 as the end, as AddTarget does.
      model.erase(model.begin() + (step.position - 1));
    } else if (step.what == 'a') {
      ASSERT_EQ(Add(step.target, step.position), S_OK);
      model.insert(step.position == 0 ? model.end() : model.begin() + (step.position - 1),
                   step.target);
    } else {
      Session().Link(E("auth"), "V_grantees", E(step.target));
      model.push_back(step.target);
    }
    EXPECT_EQ(Grantees(), model);
    EXPECT_EQ(walked(), model);
  }
  // A deleted target leaves the collection wherever the gap of the removals stands.
  ASSERT_EQ(auth_->RemoveTarget("V_grantees", 2, key_), S_OK);
  // The removed element is a project, which leaves org, person, project, person. Deleting person
  // then has to take out two positions, 2 and 4, and the result is org, project.
  model.erase(model.begin() + 1);
  ASSERT_EQ(Delete({"person"}), S_OK);
  std::erase(model, "person");
  EXPECT_EQ(Grantees(), model);
  EXPECT_EQ(walked(), model);
}

TEST_F(LinkCollections, AnUndeclaredCollectionGivesInvalidArg) {
  Ref("R", "QvTestItemRef");
  Cnx("X", "R", "QvTestLinkCnx");
  ASSERT_EQ(Add("org", 0), S_OK);
  const std::pair<const char*, const char*> cases[] = {
      {"auth", "V_nope"}, {"auth", "v_grantees"}, {"auth", "Q_targets"}, {"X", "V_grantees"}};
  // Q_targets and V_grantees do exist, but on the other connection type, and one name differs in
  // letter case. A collection is looked up on the type of the connection at hand, and the
  // parameter error comes even for position 1, which would be valid in an existing collection.
  for (const auto& [connection, collection] : cases) {
    SCOPED_TRACE(::testing::Message() << connection << " " << collection);
    CnxVar view = CnxView(connection);
    int count = -1;
    EXPECT_EQ(view->CountTargets(collection, key_, count), E_INVALIDARG);
    LinkVar target;
    EXPECT_EQ(view->GetTarget(collection, 1, key_, target.Put()), E_INVALIDARG);
    EXPECT_FALSE(target);
    EXPECT_EQ(view->AddTarget(collection, Linkable("person").Get(), 0, key_), E_INVALIDARG);
    EXPECT_EQ(view->RemoveTarget(collection, 1, key_), E_INVALIDARG);
  }
  EXPECT_THAT(Grantees(), ElementsAre("org"));
}

TEST_F(LinkCollections, TheWalkerGivesTheTargetsAsTheyWereThenAnEnd) {
  for (const char* target : {"org", "person", "project", "org"}) ASSERT_EQ(Add(target, 0), S_OK);
  ZEBPLMClientCoreCnxCollectionMgr walker(Spec(E("auth")).Get(), "V_grantees", key_);
  ASSERT_EQ(Add("person", 0), S_OK);  // after the walker was made
  struct Step {
    HRESULT result;
    const char* target;
  };
  // A project is no grantee: its step gives S_FALSE and null.
  const Step steps[] = {{S_OK, "ACME"}, {S_OK, "jdoe"},    {S_FALSE, nullptr},
                        {S_OK, "ACME"}, {E_FAIL, nullptr}, {E_FAIL, nullptr}};
  // Six steps for four targets: the end is reported again when asked again, and the person added
  // after the walker was made does not appear.
  for (const Step& step : steps) {
    void* out = &walker;
    EXPECT_EQ(walker.NextTarget(IID_PLMIPosGrantee, &out), step.result);
    // The output is adopted only if the step succeeded and the starting address was replaced.
    // S_FALSE counts as a success and brings null, which Attach can hold; the walker's own address
    // must not be released as if it were an interface.
    auto grantee = ZEBVar<PLMIPosGrantee>::Attach(
        SUCCEEDED(step.result) && out != &walker ? static_cast<PLMIPosGrantee*>(out) : nullptr);
    if (step.target) {
      ASSERT_TRUE(grantee);
      ZEBUnicodeString id;
      EXPECT_EQ(grantee->GetIdentifier(id), S_OK);
      EXPECT_EQ(id.Str(), step.target);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
}

TEST_F(LinkCollections, TheWalkerReportsItsErrorAtOnce) {
  ASSERT_EQ(Add("org", 0), S_OK);
  Cnx("gone", "aci", "PLMPosAuthorizationCnx");
  // Held across the deletion, so the walker can be given an entity that still exists as an object
  // but no longer in the session.
  SpecVar gone = Spec(E("gone"));
  ASSERT_EQ(Delete({"gone"}), S_OK);
  struct Case {
    const char* what;
    ZEBIPLMClientCoreSpecializedEntity* entity;
    const char* collection;
    std::optional<HRESULT> result;  // none: any failure other than the end
  };
  SpecVar auth = Spec(E("auth"));
  SpecVar aci = Spec(E("aci"));
  const Case cases[] = {
      {"undeclared collection", auth.Get(), "V_nope", E_INVALIDARG},
      {"deleted connection", gone.Get(), "V_grantees", E_ZEB_ENTITY_DELETED},
      {"not a connection", aci.Get(), "V_grantees", std::nullopt},
      {"no entity", nullptr, "V_grantees", std::nullopt},
  };
  for (const Case& c : cases) {
    ZEBPLMClientCoreCnxCollectionMgr walker(c.entity, c.collection, key_);
    void* out = &walker;
    const HRESULT result = walker.NextTarget(IID_ZEBIPLMClientCoreSpecializedEntity, &out);
    if (c.result) {
      EXPECT_EQ(result, *c.result) << c.what;
    } else {
      // E_FAIL is the answer at the end of a collection. Another error has to differ from it, or a
      // loop over the targets would take a broken walker for an empty collection.
      EXPECT_TRUE(FAILED(result) && result != E_FAIL) << c.what << ": " << result;
    }
    EXPECT_EQ(out, nullptr) << c.what;
  }
  // An empty collection ends at once.
  Cnx("empty", "aci", "PLMPosAuthorizationCnx");
  ZEBPLMClientCoreCnxCollectionMgr walker(Spec(E("empty")).Get(), "V_grantees", key_);
  void* out = &walker;
  EXPECT_EQ(walker.NextTarget(IID_ZEBIPLMClientCoreSpecializedEntity, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
}

// ---- the dictionary ----

TEST_F(ClientCoreWorld, WithoutADictionaryThereAreNoServices) {
  PLMIPosDictionaryServices_var services;
  EXPECT_EQ(GetPosDictionaryServices(services), E_FAIL);
  EXPECT_FALSE(services);
  // A dictionary without entries still gives services: what counts is that one was set, not what
  // it contains. After its removal the variable, filled until then, must come back null with the
  // failure.
  Session().SetDictionary({});
  ASSERT_EQ(GetPosDictionaryServices(services), S_OK);
  EXPECT_TRUE(services);
  Session().RemoveDictionary();
  EXPECT_EQ(GetPosDictionaryServices(services), E_FAIL);
  EXPECT_FALSE(services);
}

class DictionaryLookups : public ClientCoreWorld, public ::testing::WithParamInterface<LookupMiss> {
 public:
  DictionaryLookups() {
    DictionarySpec dictionary;
    dictionary.entities = {{"PLMPosAuthACI", {0x12, 0x00, 0xAB}}, {"Part", {0x01}}};
    dictionary.functions = {{{"PLMPosAuthACI", "Read"}, {0xF0, 0x0D}},
                            {{"Part", "Write"}, {0x02, 0x03}}};
    // The parameter decides what a failed lookup does to the caller's value. The contents are the
    // same for both kinds of miss.
    dictionary.miss = GetParam();
    Session().SetDictionary(dictionary);
  }
};

TEST_P(DictionaryLookups, FindTheIdentifiersAndTreatAMissAsTheHostSays) {
  PLMIPosDictionaryServices_var services;
  ASSERT_EQ(GetPosDictionaryServices(services), S_OK);
  ASSERT_TRUE(services);
  // Matches none of the identifiers in the dictionary, so a value that was kept, one that was
  // emptied and one that was found can be told apart.
  const Bytes given = {0x77, 0x77};
  // One variable serves three lookups of 3, 2 and 2 bytes, so a result has to replace the earlier
  // one entirely, length included. The zero byte inside the first identifier must not cut it
  // short.
  ZEBDbBinary value(2, given.data());
  EXPECT_EQ(services->LookupEntityIdentifier("PLMPosAuthACI", value), S_OK);
  EXPECT_EQ(BytesOf(value), (Bytes{0x12, 0x00, 0xAB}));
  EXPECT_EQ(services->LookupFunctionIdentifier("PLMPosAuthACI", "Read", value), S_OK);
  EXPECT_EQ(BytesOf(value), (Bytes{0xF0, 0x0D}));
  EXPECT_EQ(services->LookupFunctionIdentifier("Part", "Write", value), S_OK);
  EXPECT_EQ(BytesOf(value), (Bytes{0x02, 0x03}));

  const Bytes afterMiss = GetParam() == LookupMiss::EmptiesValue ? Bytes{} : given;
  ZEBDbBinary missed(2, given.data());
  EXPECT_EQ(services->LookupEntityIdentifier("Nobody", missed), E_FAIL);
  EXPECT_EQ(BytesOf(missed), afterMiss);
  // The first two rows join names that exist, each with the other's function, so a function is
  // found by the pair and not by either name alone. The last differs from a known entity in letter
  // case.
  const std::pair<const char*, const char*> functionMisses[] = {
      {"PLMPosAuthACI", "Write"}, {"Part", "Read"}, {"Nobody", "Read"}, {"plmposauthaci", "Read"}};
  for (const auto& [entity, function] : functionMisses) {
    ZEBDbBinary missedFunction(2, given.data());
    EXPECT_EQ(services->LookupFunctionIdentifier(entity, function, missedFunction), E_FAIL)
        << entity << "::" << function;
    EXPECT_EQ(BytesOf(missedFunction), afterMiss) << entity << "::" << function;
  }
}

INSTANTIATE_TEST_SUITE_P(EitherMiss, DictionaryLookups,
                         ::testing::Values(LookupMiss::EmptiesValue, LookupMiss::LeavesValue),
                         [](const auto& info) {
                           return std::string(info.param == LookupMiss::EmptiesValue
                                                  ? "EmptiesValue"
                                                  : "LeavesValue");
                         });

// ---- people-organization objects ----

enum PeopleView : unsigned {
  // One bit for each interface, so a case can state the set an object answers as a sum. An
  // organization has 1 + 2 + 4 + 8 = 15, a person 1 + 2 + 4 = 7.
  kObject = 1,
  kCoreObject = 2,
  kGrantee = 4,
  kOrganization = 8,
  kProject = 16,
};

struct PeopleCase {
  const char* name;
  const char* type;
  unsigned views;
};
void PrintTo(const PeopleCase& c, std::ostream* out) {
  *out << c.name;
}

const PeopleCase kPeopleCases[] = {
    {"Organization", "PLMPosOrganizationRef", kObject | kCoreObject | kGrantee | kOrganization},
    {"Project", "PLMPosProjectRef", kObject | kCoreObject | kProject},
    {"Person", "PLMPosPersonRef", kObject | kCoreObject | kGrantee},
    {"AuthorizationAci", "PLMPosAuthACIRef", 0},
};

class PeopleObjects : public ClientCoreWorld, public ::testing::WithParamInterface<PeopleCase> {};

// The identifier through interface I, or nothing when the entity does not answer I.
template <class I>
std::optional<std::string> IdentifierThrough(const ZEBBaseUnknown_var& entity) {
  void* out = nullptr;
  const HRESULT result = entity->QueryInterface(I::ClassId(), &out);
  if (FAILED(result)) {
    // A missing interface has to be reported with this very code and a null output. Another
    // failure is recorded as an error even though the function then returns nothing, as it does
    // for an interface that is rightly absent.
    EXPECT_EQ(result, E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    return std::nullopt;
  }
  // Goes through the base interface first, because that is the form in which the query's void* is
  // taken here, and then down to the wanted one. Attach adopts the reference from the query.
  auto view = ZEBVar<I>::Attach(static_cast<I*>(static_cast<ZEBBaseUnknown*>(out)));
  ZEBUnicodeString id("untouched");
  EXPECT_EQ(view->GetIdentifier(id), S_OK);
  return id.Str();
}

TEST_P(PeopleObjects, AnswerExactlyTheirInterfacesWithTheirIdentifier) {
  const PeopleCase& c = GetParam();
  const ZEBBaseUnknown_var entity = Ref("e", c.type, {{"V_id", std::string("Id-7")}});
  const std::optional<std::string> id = "Id-7";
  // Turns a view bit into the expected answer: the identifier if the object has the interface,
  // nothing if not. One comparison then covers both presence and content.
  auto expected = [&](unsigned view) { return c.views & view ? id : std::optional<std::string>(); };
  EXPECT_EQ(IdentifierThrough<PLMIPosObject>(entity), expected(kObject));
  EXPECT_EQ(IdentifierThrough<PLMIPosGrantee>(entity), expected(kGrantee));
  EXPECT_EQ(IdentifierThrough<PLMIPosOrganization>(entity), expected(kOrganization));
  EXPECT_EQ(IdentifierThrough<PLMIPosProject>(entity), expected(kProject));

  // Checked apart from the others because this interface names its getter GetID and can also
  // write. For an object without it, the test ends after the check of its absence.
  auto core = ZEBCast<PLMIPosCoreObject>(entity);
  EXPECT_EQ(!!core, (c.views & kCoreObject) != 0);
  if (!core) return;
  ZEBUnicodeString text;
  EXPECT_EQ(core->GetID(text), S_OK);
  EXPECT_EQ(text.Str(), "Id-7");
  EXPECT_EQ(core->SetDescription("Builds the engines"), S_OK);
  text = ZEBUnicodeString();
  EXPECT_EQ(core->GetDescription(text), S_OK);
  EXPECT_EQ(text.Str(), "Builds the engines");
  // The description written through the interface is found by the host under V_description, so it
  // went into the entity and not merely into the view.
  EXPECT_EQ(Session().Read(entity, "V_description"),
            std::optional<RawValue>(std::string("Builds the engines")));
}

INSTANTIATE_TEST_SUITE_P(EveryRole, PeopleObjects, ::testing::ValuesIn(kPeopleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- allocation failures ----

enum class Service { Reference, Connection, Instance };

class CreationUnderAllocationFailure : public ClientCoreTree,
                                       public ::testing::WithParamInterface<Service> {
 public:
  // Runs the service chosen by the parameter with valid arguments, so a failure in these tests
  // comes from the injected fault. The reference from a successful call passes to the caller
  // through the output.
  HRESULT Create(ZEBIPLMClientCoreSpecializedEntity*& out) {
    int flags = 0;
    switch (GetParam()) {
      case Service::Reference:
        return ZEBCkePLMCoreServices::CreateReferenceFromType(item_.Get(), nullptr, key_, out,
                                                              nullptr, 0);
      case Service::Connection:
        return ZEBCkePLMCoreServices::CreateConnectionFromType(link_.Get(), nullptr, key_,
                                                               parent_.Get(), out, nullptr);
      case Service::Instance:
        return ZEBCkePLMCoreServices::CreateInstanceFromType(nullptr, key_, parent_.Get(),
                                                             reference_.Get(), out, nullptr,
                                                             ZEBIType_var(), nullptr, 0, 0, &flags);
    }
    return E_NOTIMPL;
  }
  // What a creation could change.
  std::vector<std::size_t> Shape() const {
    // The total and the three lists in which a half-made entity would show: a connection or an
    // instance under A, and an instance among those using C. A reference shows in the total.
    return {session_->EntityCount(), session_->Instances(E("A")).size(),
            session_->Connections(E("A")).size(), session_->UsingInstances(E("C")).size()};
  }

  // Types, parent and reference are fetched while the fixture is built, before a fault is armed.
  // Otherwise an allocation of these lookups could be the one that fails, and the creation would
  // not be reached.
  ZEBIType_var item_ = KnowledgeType("QvTestItemRef");
  ZEBIType_var link_ = KnowledgeType("QvTestLinkCnx");
  RefVar parent_ = RefView("A");
  SpecVar reference_ = Spec(E("C"));
};

TEST_P(CreationUnderAllocationFailure, EachInjectedFailureMakesNothingAndLeaksNothing) {
  int failures = 0;
  // The number says which allocation fails: the first in the first turn, the second in the next,
  // until a turn ends without an injected failure. That turn must succeed, and it ends the loop.
  // The bound of 64 keeps it finite.
  for (int n = 1; n < 64; ++n) {
    SCOPED_TRACE(n);
    const std::vector<std::size_t> shape = Shape();
    // Started anew in each turn and before the creation, so growth is measured for this failure
    // alone.
    quorvane::testing::LiveObjectCheck check;
    ZEBIPLMClientCoreSpecializedEntity* out = nullptr;
    HRESULT result = S_OK;
    int injected = 0;
    {
      // The fault covers the creation and the reading of its counter, and ends with this block.
      // The checks below may allocate and must not be hit by it.
      ScopedAllocationFault fault(n);
      result = Create(out);
      injected = AllocationFaults::FailuresInjected();
    }
    SpecVar made = SpecVar::Attach(out);
    if (injected == 0) {  // past the creation's last allocation
      EXPECT_EQ(result, S_OK);
      EXPECT_TRUE(made);
      break;
    }
    ++failures;
    EXPECT_EQ(result, E_OUTOFMEMORY);
    EXPECT_FALSE(made);
    EXPECT_EQ(Shape(), shape);
    check.ExpectNoGrowth("a creation under an injected failure");
  }
  // If the first turn had gone through without a fault, the loop would have ended at once with
  // nothing tested. This makes sure that at least one failure was met.
  EXPECT_GT(failures, 0);
}

TEST_P(CreationUnderAllocationFailure, FailingFromThenOnMakesNothing) {
  const std::vector<std::size_t> shape = Shape();
  ZEBIPLMClientCoreSpecializedEntity* out = nullptr;
  HRESULT result = S_OK;
  {
    // From the first allocation on, memory stays refused, so the way out of the failure cannot
    // allocate either. The loop above lets later allocations succeed again and would not show
    // this.
    ScopedAllocationFault fault(1, AllocationFaults::Mode::FromThenOn);
    result = Create(out);
  }
  SpecVar made = SpecVar::Attach(out);
  EXPECT_EQ(result, E_OUTOFMEMORY);
  EXPECT_FALSE(made);
  EXPECT_EQ(Shape(), shape);
}

INSTANTIATE_TEST_SUITE_P(EveryCreationService, CreationUnderAllocationFailure,
                         ::testing::Values(Service::Reference, Service::Connection,
                                           Service::Instance),
                         [](const auto& info) {
                           switch (info.param) {
                             case Service::Reference:
                               return std::string("Reference");
                             case Service::Connection:
                               return std::string("Connection");
                             case Service::Instance:
                               return std::string("Instance");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
