// The walkthrough: what an embedder does with Quorvane, from loading the library to printing the
// security model it built.
//
//   walkthrough [FOLDER]     writes quorvane-model.json and quorvane-model.dot into FOLDER
//                            (by default the current folder)
//
// It opens the embedded client core, loads libQuorvane.so with dlopen as a platform loads its
// libraries (from a path relative to this program, so that it runs from the build tree and from
// an install), and asks the security interfaces for a small model: an administration object, a
// function ACI made from the data-model dictionary, a group holding it and its clone under an ACI
// group, a condition attached as a mask, and an authorization ACI with members and two
// authorizations granted to people. Each step prints one line: what it asked, what came back.
// Then the inspector prints the model and audits one grantee, lints the model and says what
// changed since the clone step (examples/walkthrough-cases.json holds the model's tests, which
// the demo runs with quorvane-model test). The program checks every answer:
// it exits 1 naming the first step that gave something else, and it fails if any object of the
// component runtime or the client core is still alive at the end.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/QuorvaneCodes.h"
#include "inspect/QuorvaneDiff.h"
#include "inspect/QuorvaneFiles.h"
#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneLint.h"
#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItem.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "platform/PLMIPosPeopleOrganization.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"

namespace {

namespace fs = std::filesystem;
namespace inspect = quorvane::inspect;
using zeb::standin::ClientCoreSession;
using zeb::standin::LiveObjects;

constexpr std::int64_t k2030 = 1893456000;       // 2030-01-01 00:00:00 UTC
constexpr std::int64_t k2024 = 1704067200;       // 2024-01-01 00:00:00 UTC
constexpr std::int64_t kAuditTime = 1767225600;  // 2026-01-01 00:00:00 UTC
using quorvane::kAccessNames;
using quorvane::kAccessRead;
using quorvane::kAccessWrite;
using quorvane::kConditionMask;
using quorvane::kConditionTypeNames;
using quorvane::kPrivilegeGrant;
using quorvane::kPrivilegeNames;

std::string Result(HRESULT result) {
  return inspect::ResultName(result);
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The identifier of a security object, through the first operation of its interface.
template <class I>
std::string IdOf(const ZEBVar<I>& object) {
  ZEBUnicodeString id;
  if (object) object->GetID(id);
  return id.Str();
}

// The identifiers of a list of people-organization objects, as the list holds them.
template <class I>
std::string Identifiers(const ZEBListValZEBBaseUnknown_var& list) {
  std::string ids;
  for (int position = 1; position <= list.Size(); ++position) {
    ZEBUnicodeString id;
    if (auto view = ZEBCast<I>(list[position])) view->GetIdentifier(id);
    ids += (position > 1 ? ", " : "") + Quoted(id.Str());
  }
  return "[" + ids + "]";
}

// Prints each step and remembers the first that gave something other than what was expected.
class Steps {
 public:
  bool Check(const std::string& asked, const std::string& answer, bool expected) {
    ++count_;
    std::printf("%2d. %s -> %s\n", count_, asked.c_str(), answer.c_str());
    if (!expected) {
      std::printf("    ^ not what the walkthrough expects\n");
      if (failed_.empty()) failed_ = std::to_string(count_) + " (" + asked + ")";
    }
    return expected;
  }
  bool Failed() const { return !failed_.empty(); }
  const std::string& FirstFailure() const { return failed_; }
  int Count() const { return count_; }

 private:
  int count_ = 0;
  std::string failed_;
};

// libQuorvane.so beside an installed program (../lib) or in the build tree, relative to the
// folder this program runs from.
std::optional<fs::path> FindLibrary() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (const char* relative : {QUORVANE_LIBRARY_FROM_INSTALL, QUORVANE_LIBRARY_FROM_BUILD}) {
    const fs::path candidate = program.parent_path() / relative / QUORVANE_LIBRARY_NAME;
    if (fs::exists(candidate, error)) return candidate.lexically_normal();
  }
  return std::nullopt;
}

// Whole or not at all: an interrupted run leaves the file it had, never half of a new one.
bool WriteFile(const fs::path& path, const std::string& text) {
  return inspect::WriteAtomically(path.string(), text).empty();
}

// The model, built through the published interfaces; every handle is released on return.
void BuildAndInspect(Steps& steps, const fs::path& folder) {
  // The codes the steps use, named as the library writes them.
  const std::string readName = kAccessNames[kAccessRead];
  const std::string writeName = kAccessNames[kAccessWrite];
  const std::string grantName = kPrivilegeNames[kPrivilegeGrant];
  const std::string maskName = kConditionTypeNames[kConditionMask];
  ClientCoreSession session;
  const auto person = [&](const char* type, const char* id) {
    return session.CreateReference(type, {{"V_id", std::string(id)}});
  };
  ZEBBaseUnknown_var acme = person("PLMPosOrganizationRef", "ACME");
  ZEBBaseUnknown_var project = person("PLMPosProjectRef", "P-100");
  ZEBBaseUnknown_var jdoe = person("PLMPosPersonRef", "jdoe");
  ZEBBaseUnknown_var asmith = person("PLMPosPersonRef", "asmith");
  steps.Check("open a client-core session; people: ACME, P-100, jdoe, asmith",
              std::to_string(session.EntityCount()) + " entities", session.EntityCount() == 4);

  zeb::standin::DictionarySpec dictionary;
  dictionary.entities["Part"] = {0x0A, 0x1B};
  dictionary.functions[{"Part", "Promote"}] = {0x0C};
  session.SetDictionary(dictionary);
  steps.Check("dictionary: entity Part is 0A1B, its function Promote 0C", "set", true);

  // The typical sequence: the administration object, a function ACI, a group, a condition.
  ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
  steps.Check("ask a PLMPosManager component for PLMIPosCoreSecurityAdmin",
              admin ? "an administration object" : "no answer", static_cast<bool>(admin));
  if (!admin) return;

  PLMIPosCoreFunctionACI_var promote;
  HRESULT result = admin->CreateFunctionACI("Part", "Promote", kAccessWrite, 1, 0, promote);
  // The identifiers are not read back through the interfaces; the host API shows them.
  const auto stored = [&](const char* attribute) {
    const auto value = promote ? session.Read(ZEBCast<ZEBBaseUnknown>(promote), attribute)
                               : std::optional<zeb::standin::RawValue>();
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text ? *text : std::string("<unset>");
  };
  const std::string entityId = stored("V_entity"), functionId = stored("V_function");
  int access = -1;
  if (promote) promote->GetAccess(access);
  steps.Check("CreateFunctionACI(\"Part\", \"Promote\", " + writeName +
                  ", cond required 1, user function 0)",
              Result(result) + ", " + Quoted(IdOf(promote)) + ", V_entity " + Quoted(entityId) +
                  ", V_function " + Quoted(functionId) + ", access " + std::to_string(access),
              result == S_OK && IdOf(promote) == "Part::Promote" && entityId == "0A1B" &&
                  functionId == "0C" && access == kAccessWrite);
  if (!promote) return;

  PLMIPosCoreFunctionACIGroup_var functions;
  result =
      admin->CreateFunctionACIGroup("Engineering functions", functions, "What engineers may do");
  steps.Check("CreateFunctionACIGroup(\"Engineering functions\")",
              Result(result) + ", " + Quoted(IdOf(functions)),
              result == S_OK && IdOf(functions) == "Engineering functions");
  auto group = ZEBCast<PLMIPosCoreGroup>(functions);
  if (!group) return;

  PLMIPosCoreGroupItemInstance_var instance;
  result = group->AddItem(promote, instance);
  PLMIPosCoreGroupItem_var item;
  if (instance) instance->GetItem(item);
  steps.Check("group AddItem(Part::Promote)",
              Result(result) + ", an instance whose GetItem is " + Quoted(IdOf(item)),
              result == S_OK && IdOf(item) == "Part::Promote");

  PLMIPosCoreCondition_var hours;
  result = admin->CreateCondition("WorkingHours", "hour >= 8 and hour < 18", 0, hours);
  steps.Check("CreateCondition(\"WorkingHours\", \"hour >= 8 and hour < 18\", pre-defined 0)",
              Result(result) + ", " + Quoted(IdOf(hours)),
              result == S_OK && IdOf(hours) == "WorkingHours");

  auto promoteACI = ZEBCast<PLMIPosCoreACI>(promote);
  PLMIPosCoreConditionInstance_var mask;
  result = promoteACI ? promoteACI->AddCondition(hours, kConditionMask, mask) : E_FAIL;
  int type = -1;
  PLMIPosCoreCondition_var attached;
  if (mask) {
    mask->GetType(type);
    mask->GetCondition(attached);
  }
  steps.Check(
      "Part::Promote AddCondition(WorkingHours, " + maskName + ")",
      Result(result) + ", type " + std::to_string(type) + ", condition " + Quoted(IdOf(attached)),
      result == S_OK && type == kConditionMask && IdOf(attached) == "WorkingHours");

  // The rest of the model: an authorization ACI, its members and authorizations.
  PLMIPosCoreAuthACI_var engineering;
  result = admin->CreateAuthACI("ACI-Engineering", kAccessRead, engineering, "Engineering staff");
  access = -1;
  if (engineering) engineering->GetAccess(access);
  steps.Check(
      "CreateAuthACI(\"ACI-Engineering\", " + readName + ", \"Engineering staff\")",
      Result(result) + ", " + Quoted(IdOf(engineering)) + ", access " + std::to_string(access),
      result == S_OK && IdOf(engineering) == "ACI-Engineering" && access == kAccessRead);
  if (!engineering) return;

  engineering->SetPublic();
  result = engineering->IsPublic();
  steps.Check("SetPublic, then IsPublic", Result(result), result == S_OK);

  engineering->AddOrganization(acme);
  engineering->AddProject(project);
  ZEBListValZEBBaseUnknown_var organizations, projects;
  engineering->ListOrganizations(organizations);
  engineering->ListProjects(projects);
  const std::string orgs = Identifiers<PLMIPosOrganization>(organizations);
  const std::string projs = Identifiers<PLMIPosProject>(projects);
  steps.Check("AddOrganization(ACME), AddProject(P-100)",
              "organizations " + orgs + ", projects " + projs,
              orgs == "[\"ACME\"]" && projs == "[\"P-100\"]");

  PLMIPosCoreAuthorization_var current, lapsed;
  result = engineering->CreateAuthorization(current);
  int privilege = -1;
  ZEBTime expiration;
  if (current) {
    current->SetPrivilege(kPrivilegeGrant);
    current->SetExpiration(ZEBTime(k2030));
    current->GetPrivilege(privilege);
    current->GetExpiration(expiration);
  }
  steps.Check("CreateAuthorization, SetPrivilege(" + grantName + "), SetExpiration(2030-01-01)",
              Result(result) + ", privilege " + std::to_string(privilege) + ", expiration " +
                  std::to_string(expiration.Gettime_t()),
              result == S_OK && privilege == kPrivilegeGrant && expiration.Gettime_t() == k2030);
  if (!current) return;

  const HRESULT first = current->AddGrantee(jdoe);
  const HRESULT again = current->AddGrantee(jdoe);
  steps.Check("AddGrantee(jdoe), then AddGrantee(jdoe) again",
              Result(first) + ", then " + Result(again) + " (already granted)",
              first == S_OK && again == S_FALSE);

  result = engineering->CreateAuthorization(lapsed);
  privilege = -1;
  expiration = ZEBTime();
  ZEBListValZEBBaseUnknown_var grantees;
  if (lapsed) {
    lapsed->SetPrivilege(kPrivilegeGrant);
    lapsed->SetExpiration(ZEBTime(k2024));
    lapsed->GetPrivilege(privilege);
    lapsed->GetExpiration(expiration);
    ZEBListValZEBBaseUnknown_var people;
    people.Append(jdoe);
    people.Append(asmith);
    lapsed->AddGrantees(people);
    lapsed->ListGrantees(grantees);
  }
  const std::string granted = Identifiers<PLMIPosGrantee>(grantees);
  steps.Check(
      "a second authorization: " + grantName + " until 2024-01-01, AddGrantees(jdoe, asmith)",
      Result(result) + ", expiration " + std::to_string(expiration.Gettime_t()) + ", grantees " +
          granted,
      result == S_OK && privilege == kPrivilegeGrant && expiration.Gettime_t() == k2024 &&
          granted == "[\"jdoe\", \"asmith\"]");

  ZEBListValZEBBaseUnknown_var grants;
  engineering->ListAuthorizations(grants, kPrivilegeGrant);
  steps.Check("ListAuthorizations(" + grantName + ")",
              std::to_string(grants.Size()) + " authorizations", grants.Size() == 2);

  // The model as it stands before the clone step, for the diff at the end.
  ZEBListValZEBBaseUnknown_var beforeClone;
  beforeClone.Append(engineering);
  beforeClone.Append(functions);
  const inspect::Model before = inspect::Inspect(beforeClone);

  PLMIPosCoreFunctionACI_var nightly;
  result = promote->Clone("Part::Promote (night shift)", nightly);
  ZEBUnicodeString entityName;
  access = -1;
  if (nightly) {
    nightly->GetEntityName(entityName);
    nightly->GetAccess(access);
  }
  steps.Check("Part::Promote Clone(\"Part::Promote (night shift)\")",
              Result(result) + ", " + Quoted(IdOf(nightly)) + ", entity " +
                  Quoted(entityName.Str()) + ", access " + std::to_string(access),
              result == S_OK && IdOf(nightly) == "Part::Promote (night shift)" &&
                  entityName.Str() == "Part" && access == kAccessWrite);
  if (!nightly) return;

  PLMIPosCoreGroupItemInstance_var second;
  group->AddItem(nightly, second);
  ZEBListValZEBBaseUnknown_var held;
  group->ListItemInstances(held);
  steps.Check("group AddItem(the clone), then ListItemInstances",
              std::to_string(held.Size()) + " instances", held.Size() == 2);

  PLMIPosCoreACIGroup_var aciGroup;
  result = group->CreateACIGroup("Engineering", aciGroup);
  PLMIPosCoreGroup_var placed;
  if (aciGroup) aciGroup->GetGroup(placed);
  steps.Check(
      "group CreateACIGroup(\"Engineering\"), then its GetGroup",
      Result(result) + ", " + Quoted(IdOf(aciGroup)) + " holding " + Quoted(IdOf(placed)),
      result == S_OK && IdOf(aciGroup) == "Engineering" && IdOf(placed) == "Engineering functions");

  // The model as the inspector sees it, from the two entities at its top.
  ZEBListValZEBBaseUnknown_var entities;
  entities.Append(engineering);
  entities.Append(aciGroup);
  const inspect::Model model = inspect::Inspect(entities);
  steps.Check("inspect the model from ACI-Engineering and the ACI group Engineering",
              std::to_string(model.nodes.size()) + " entities", model.nodes.size() == 15);
  std::printf("\nThe model:\n%s\n", inspect::RenderText(model).c_str());

  const std::vector<inspect::Grant> audit = inspect::Audit(entities, jdoe, kAuditTime);
  std::printf("What jdoe holds on 2026-01-01:\n%s\n", inspect::RenderAudit(audit).c_str());
  const bool audited = audit.size() == 2 && !audit[0].expired && audit[0].expiration == k2030 &&
                       audit[1].expired && audit[1].aciId == "ACI-Engineering";
  steps.Check("audit jdoe on 2026-01-01", std::to_string(audit.size()) + " authorizations",
              audited);

  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path json = folder / "quorvane-model.json";
  const fs::path dot = folder / "quorvane-model.dot";
  const bool written =
      WriteFile(json, inspect::RenderJson(model)) && WriteFile(dot, inspect::RenderDot(model));
  steps.Check(
      "write the model's JSON and DOT files",
      written ? json.string() + ", " + dot.string() : "could not write into " + folder.string(),
      written);

  // What in the model is probably a mistake, on the audit's date: the pointers are places in
  // the file just written, whose nodes are the model's.
  inspect::LintOptions options;
  options.at = kAuditTime;
  const std::vector<inspect::Finding> findings = inspect::Lint(model, options);
  inspect::FileModel file;
  file.model = model;
  file.fileNodes = model.nodes.size();
  std::printf("\nLint on 2026-01-01 (the rules: docs/LINT.md):\n%s\n",
              inspect::RenderLintText(file, findings, json.filename().string()).c_str());
  const bool expiredFound = std::any_of(findings.begin(), findings.end(), [&](const auto& found) {
    return std::string(found.rule->code) == "QL001" &&
           model.nodes[found.node].key == "authorization-2";
  });
  steps.Check("lint the model on 2026-01-01", std::to_string(findings.size()) + " findings",
              expiredFound);

  const inspect::ModelDiff diff = inspect::Diff(before, model);
  std::printf("What changed since the clone step:\n%s\n", inspect::RenderDiffText(diff).c_str());
  steps.Check("diff the model against the one before the clone step",
              std::to_string(diff.added.size()) + " added, " + std::to_string(diff.changed.size()) +
                  " changed, " + std::to_string(diff.removed.size()) + " removed",
              diff.added.size() == 3 && diff.changed.empty() && diff.removed.empty());
}

}  // namespace

// What --help prints, from which help2man makes the manual page with --version.
constexpr const char* kWalkthroughHelp = R"(Usage: quorvane-walkthrough [FOLDER]
Builds a small security model through Quorvane's published interfaces, as an embedder does: opens
an embedded client core, loads libQuorvane.so.1 relative to this program, and makes an
administration object, function ACIs and their groups, a condition and an authorization ACI with
members and grants, printing one line for each step: what it asked and what came back. Then
prints the model as a tree, audits one grantee, and writes the model into FOLDER (by default the
current folder) as quorvane-model.json and quorvane-model.dot.

Options:
  --help     print this text and exit
  --version  print the version and exit

Exit status: 0 when every step gave what was expected; 1 naming the first step that gave
something else, or when an object is still alive at the end.
)";

int main(int argc, char** argv) {
  const std::string word = argc == 2 ? argv[1] : "";
  if (word == "--help" || word == "--version") {
    std::fputs(word == "--help" ? kWalkthroughHelp : "quorvane-walkthrough " QUORVANE_VERSION "\n",
               stdout);
    return 0;
  }
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  Steps steps;

  const std::optional<fs::path> library = FindLibrary();
  void* loaded = library ? dlopen(library->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  steps.Check(std::string("dlopen ") + QUORVANE_LIBRARY_NAME + " relative to this program",
              loaded    ? library->string()
              : library ? dlerror()
                        : "not found",
              loaded != nullptr);
  if (!loaded) {
    std::printf("walkthrough failed at step %s\n", steps.FirstFailure().c_str());
    return 1;
  }
  // Never closed: the component runtime keeps the library's factories to the end.

  const std::vector<zeb::standin::LiveRow> before = LiveObjects::Snapshot();
  BuildAndInspect(steps, folder);
  const std::string left = LiveObjects::Growth(before, LiveObjects::Snapshot());
  steps.Check("release every handle and close the session", left.empty() ? "no live object" : left,
              left.empty());

  if (steps.Failed()) {
    std::printf("walkthrough failed at step %s\n", steps.FirstFailure().c_str());
    return 1;
  }
  std::printf("walkthrough: all %d steps gave what was expected\n", steps.Count());
  return 0;
}
