// Models of a site's shape at any size, for the benchmarks, made through the administration
// object and the published interfaces and written as the inspector writes them. A model is made
// of departments: each has a function ACI group of 100 function ACIs (each in its group through
// an instance), and, in a site's model, what else a department has: its people (an
// organization, a project, 20 persons), two conditions, an ACI group of its function ACI group
// with a condition instance, a condition instance on every tenth function ACI, and four
// authorization ACIs (the first holds the other three as members) with members and three
// authorizations each, granted to persons and the organization.
//
//   ModelShape shape{.departments = 100};                       // the loader's model: 20,100
//   const std::string file = ModelFile(shape);                  // entities of function ACIs
//   const std::string site = ModelFile({.departments = 395, .site = true});  // 99,935 entities
//   zeb::standin::ClientCoreSession session;
//   const ZEBListValZEBBaseUnknown_var entities = MakeModel(session, shape);  // the same, made
#pragma once

#include <string>

#include "inspect/QuorvaneLoader.h"
#include "platform/PLMIPosCoreHandles.h"
#include "standin/ClientCoreHost.h"

namespace quorvane::bench {

inline constexpr int kFunctionsPerGroup = 100;

struct ModelShape {
  int departments = 1;
  bool site = false;  // false: the function ACI groups alone
  // With changedEvery > 0, every changedEvery-th function ACI has access Read (1) instead of
  // Write (2).
  int changedEvery = 0;
};

// The number of entities of the model.
constexpr int ModelEntities(const ModelShape& shape) {
  constexpr int kFunctionACIs = 1 + 2 * kFunctionsPerGroup;
  // People, conditions, condition instances, the ACI group, authorization ACIs, authorizations.
  constexpr int kSite = 22 + 2 + (kFunctionsPerGroup / 10 + 1) + 1 + 4 + 4 * 3;
  return shape.departments * (kFunctionACIs + (shape.site ? kSite : 0));
}
// The departments of a site's model of about that many entities.
constexpr int SiteDepartments(int entities) {
  return entities / ModelEntities({.site = true});
}

// Makes the model in the session (given a dictionary that knows no name) through its
// administration object; the people are made as the resolver of PeopleIn makes them. Returns
// the entities the model is walked from: each department's authorization ACIs, function ACI
// group, ACI group and conditions.
ZEBListValZEBBaseUnknown_var MakeModel(zeb::standin::ClientCoreSession& session,
                                       const ModelShape& shape);

// The model made in a session of its own, as RenderJson writes it.
std::string ModelFile(const ModelShape& shape);

// A resolver that makes each person, organization and project a file names in the session.
inspect::PeopleResolver PeopleIn(zeb::standin::ClientCoreSession& session);

// The function ACI groups alone, of that many departments: the loader's and the review's model.
inline std::string FunctionACIModelFile(int groups, int changedEvery = 0) {
  return ModelFile({.departments = groups, .changedEvery = changedEvery});
}
constexpr int FunctionACIModelEntities(int groups) {
  return ModelEntities({.departments = groups});
}

}  // namespace quorvane::bench
