/*
 * Builds the test cases and runs one failing allocation at a time against them. A Sweep first
 * calls the operation without failure on its warm model and keeps the result and the shapes of the
 * entities made. CallFaulted then makes a call with the fault armed and judges it against those.
 * Both models share one session, so what a call made is found by comparing the live entities
 * before and after it.
 */
#include "tests/hardening/Sweep.h"

#include <exception>
#include <sstream>

#include "tests/support/RefusedAllocations.h"

namespace quorvane::hardening {

using zeb::standin::LiveObjects;

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.operation->Label() << " on " << c.className;
}

std::vector<Case> Cases(bool (*wanted)(const Operation&)) {
  std::vector<Case> cases;
  for (const Operation& operation : Operations()) {
    if (!wanted(operation)) continue;
    for (const std::string& className : PublishingClasses(operation.interfaceName)) {
      // The case keeps a pointer into the table, so the table must outlive every case.
      cases.push_back({&operation, className});
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.operation->interfaceName) + "_" + info.param.operation->name +
         "_on_" + info.param.className;
}

bool Every(const Operation&) {
  return true;
}
bool CreatesListsOrDeletes(const Operation& operation) {
  return (operation.effects & (kCreates | kLists | kDeletes)) != 0;
}

Sweep::Sweep(const Case& c)
    : case_(c),
      warm_(session_),
      model_(session_),
      label_(c.operation->Label() + " on " + c.className) {
  // Taken before the call, since the entities it makes are found as those missing from this list.
  const auto entities = LiveEntities(session_);
  Call first(warm_, warm_.Of(c.className), *c.operation->iid);
  // Without a view there is no call, and expected_ stays E_NOINTERFACE.
  if (first.HasView()) expected_ = c.operation->call(first);
  for (const ZEBBaseUnknown_var& entity : NewEntities(session_, entities)) {
    shapes_.insert(Shape(session_, entity));
  }
  takesHandles_ = !first.ValidArguments().empty();
  Touch(model_.All());
}

const char* ModeName(Mode mode) {
  return mode == Mode::Once ? "once" : "from then on";
}

FaultedCall CallFaulted(Sweep& sweep, Call& call, int k, Mode mode, FaultSource source) {
  const Operation& operation = *sweep.TheCase().operation;
  FaultedCall faulted;
  std::vector<std::string>& problems = faulted.problems;
  const auto entities = LiveEntities(sweep.Session());
  const auto before = LiveObjects::Snapshot();
  std::exception_ptr thrown;
  call.ArmFault(k, mode, source);
  try {
    faulted.result = operation.call(call);
  } catch (...) {
    thrown = std::current_exception();
  }
  // Disarmed before the checks below, whose own allocations could otherwise fail too. After an
  // exception the result is still E_UNEXPECTED.
  faulted.reached = call.DisarmFault();
  const HRESULT result = faulted.result;
  const std::string escaped = thrown ? quorvane::testing::Described(thrown) : "";
  if (thrown) problems.push_back("let " + escaped + " escape");

  std::vector<ZEBBaseUnknown_var> made = NewEntities(sweep.Session(), entities);
  std::string halfMade;
  for (const ZEBBaseUnknown_var& entity : made) {
    if (halfMade.empty() && !sweep.MadeWhole(entity)) halfMade = Shape(sweep.Session(), entity);
  }
  std::ostringstream gave;
  gave << "gave " << std::hex << result;
  if (escaped.empty() && !faulted.reached && result != sweep.Expected()) {
    problems.push_back(gave.str() + " without reaching the fault");
  }
  if (escaped.empty() && faulted.reached && SUCCEEDED(result)) {
    if (!halfMade.empty()) {
      problems.push_back("reported success, with an entity not made whole: " + halfMade);
    }
    if (result == S_OK && (operation.effects & kHandsBackOnSuccess) && !call.HandedBack()) {
      problems.push_back("reported success and handed back nothing");
    }
  }
  // With the runtime's allocator failing, E_OUTOFMEMORY while every made entity is whole is a
  // problem unless failedStepResults lists it; with the standard library's failing it passes.
  if (escaped.empty() && faulted.reached && result != sweep.Expected()) {
    const bool reported = source == FaultSource::StandardLibrary || !halfMade.empty();
    const bool failedStep =
        operation.failedStepResults.count(result) != 0 || (result == E_OUTOFMEMORY && reported);
    if (!failedStep) problems.push_back(gave.str());
  }
  if (result == E_OUTOFMEMORY && !call.OutListsEmpty()) {
    problems.push_back("gave E_OUTOFMEMORY with a list that is not empty");
  }
  // What was handed back and what was made must go before the second snapshot, or they would count
  // as growth.
  call.Release();
  DeleteThroughTransaction(made);
  made.clear();
  const auto after = LiveObjects::Snapshot();
  if (const std::string grown = LiveObjects::Growth(before, after); !grown.empty()) {
    problems.push_back("left live objects behind:\n" + grown);
  }
  // The same comparison with the snapshots swapped finds what the call took away instead of what
  // it left.
  if (const std::string shrunk = LiveObjects::Growth(after, before); !shrunk.empty()) {
    problems.push_back("released what it did not own:\n" + shrunk);
  }
  return faulted;
}

}  // namespace quorvane::hardening
