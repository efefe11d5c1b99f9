// What the sweeps over the operation table share: a case (an operation on a class that publishes
// it), the prepared call of a case (Sweep), and one call of it with an allocation failing
// (CallFaulted), judged as every allocation sweep judges it.
//
//   Sweep sweep(c);
//   Call call = sweep.NewCall();
//   const FaultedCall faulted = CallFaulted(sweep, call, k, mode, FaultSource::Runtime);
//   for (const std::string& problem : faulted.problems) ADD_FAILURE() << problem;
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/hardening/OperationTable.h"

namespace quorvane::hardening {

struct Case {
  const Operation* operation;
  std::string className;
};

void PrintTo(const Case& c, std::ostream* out);

// The cases of the operations wanted, on every class that publishes each.
std::vector<Case> Cases(bool (*wanted)(const Operation&));
std::string CaseName(const ::testing::TestParamInfo<Case>& info);
bool Every(const Operation&);
bool CreatesListsOrDeletes(const Operation& operation);

// An operation called on the model: the warm model takes the first touches of the operation,
// the model takes the call under test, with the extensions of all its objects made beforehand.
class Sweep {
 public:
  explicit Sweep(const Case& c);

  const Case& TheCase() const { return case_; }
  const std::string& Label() const { return label_; }
  HRESULT Expected() const { return expected_; }
  bool TakesHandles() const { return takesHandles_; }
  // Whether an entity is made as the operation makes it without failure.
  bool MadeWhole(const ZEBBaseUnknown_var& entity) const {
    return shapes_.count(Shape(session_, entity)) != 0;
  }
  zeb::standin::ClientCoreSession& Session() { return session_; }
  Model& TheModel() { return model_; }
  Call NewCall(const ZEBBaseUnknown_var& self) { return Call(model_, self, *case_.operation->iid); }
  Call NewCall() { return NewCall(model_.Of(case_.className)); }

 private:
  const Case& case_;
  zeb::standin::ClientCoreSession session_;
  Model warm_;
  Model model_;
  std::string label_;
  HRESULT expected_ = E_NOINTERFACE;
  bool takesHandles_ = false;
  std::set<std::string> shapes_;
};

using Mode = zeb::standin::AllocationFaults::Mode;
const char* ModeName(Mode mode);

// One call of the sweep's operation with allocation k of the source failing: whether the fault
// was reached, and what is wrong with what the call did. A call passes when nothing escaped from
// it, when what it answers is the result of a call without failure, the result of a failed step
// of the operation or, for a failure that the operation reports, E_OUTOFMEMORY, when a success
// leaves no entity that it made but could not finish, when E_OUTOFMEMORY leaves its out lists
// empty, and when the live objects are back where they were once what it handed back is
// released and what it made deleted. The runtime's allocator may fail where the operation says
// nothing of it (a view it could not make counts as not found), so there E_OUTOFMEMORY must come
// with an entity left half-made; the standard library's fails only by throwing, which no
// operation can take for anything but running out of memory.
struct FaultedCall {
  bool reached = false;
  HRESULT result = E_UNEXPECTED;
  std::vector<std::string> problems;
};
FaultedCall CallFaulted(Sweep& sweep, Call& call, int k, Mode mode, FaultSource source);

}  // namespace quorvane::hardening
