// The component rules over every binding of the library, class by class: one base view, answers
// that are reflexive, symmetric, transitive and stable, E_NOINTERFACE with a null out pointer for
// what a class does not publish, one adapter per interface at a time and one extension per class
// over the component's life.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/hardening/OperationTable.h"

namespace quorvane::hardening {
namespace {

using zeb::standin::LiveKind;
using zeb::standin::LiveObjects;

std::vector<std::string> Classes() {
  std::set<std::string> classes;
  for (const Binding& binding : Bindings()) classes.insert(binding.className);
  return {classes.begin(), classes.end()};
}

// Every interface of the library's bindings, by name.
std::map<std::string, const IID*> Interfaces() {
  std::map<std::string, const IID*> interfaces;
  for (const Binding& binding : Bindings()) interfaces[binding.interfaceName] = binding.iid;
  return interfaces;
}

// The object's answer for the interface; the out pointer starts as a stray value, so that an
// answer that leaves it is seen.
struct Answer {
  HRESULT result;
  ZEBBaseUnknown_var view;
  bool outNulled;
};
Answer Ask(ZEBBaseUnknown* object, const IID& iid) {
  int stray = 0;
  void* out = &stray;
  const HRESULT result = object->QueryInterface(iid, &out);
  Answer answer{result, nullptr, out == nullptr};
  if (SUCCEEDED(result) && out) {
    answer.view = ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(out));
  }
  return answer;
}

std::int64_t Live(LiveKind kind, const std::string& className) {
  for (const auto& row : LiveObjects::Snapshot()) {
    if (row.kind == kind && row.className == className) return row.live;
  }
  return 0;
}

class ComRules : public ::testing::TestWithParam<std::string> {
 protected:
  ComRules() : model_(session_) {}

  std::set<std::string> Published() const {
    std::set<std::string> published;
    for (const Binding& binding : Bindings()) {
      if (GetParam() == binding.className) published.insert(binding.interfaceName);
    }
    return published;
  }
  // The views of the entity under every interface the class publishes.
  std::map<std::string, ZEBBaseUnknown_var> Views(const ZEBBaseUnknown_var& entity) const {
    std::map<std::string, ZEBBaseUnknown_var> views;
    for (const std::string& name : Published()) {
      Answer answer = Ask(entity.Get(), *Interfaces().at(name));
      EXPECT_EQ(answer.result, S_OK) << GetParam() << " does not answer " << name;
      views[name] = answer.view;
    }
    return views;
  }

  zeb::standin::ClientCoreSession session_;
  Model model_;
};

TEST_P(ComRules, EveryViewHasOneBaseAndAnswersForTheWholeComponent) {
  const ZEBBaseUnknown_var entity = model_.Of(GetParam());
  const ZEBBaseUnknown_var base = Ask(entity.Get(), IID_ZEBBaseUnknown).view;
  ASSERT_TRUE(base);
  const std::map<std::string, ZEBBaseUnknown_var> views = Views(entity);
  const std::set<std::string> published = Published();

  std::vector<std::pair<std::string, ZEBBaseUnknown*>> askers = {{"the entity", base.Get()}};
  for (const auto& [name, view] : views) askers.emplace_back("its " + name, view.Get());
  for (const auto& [who, asker] : askers) {
    // Identity: the base view, under either of its ids, is the entity's.
    EXPECT_EQ(Ask(asker, IID_ZEBBaseUnknown).view, base) << who;
    EXPECT_EQ(Ask(asker, CLSID_ZEBBaseUnknown).view, base) << who;
    for (const auto& [name, iid] : Interfaces()) {
      // Asked twice, the same answer: the reflexive, symmetric and transitive rules follow, since
      // every view answers every published interface with the one view of the component.
      for (int twice = 0; twice < 2; ++twice) {
        const Answer answer = Ask(asker, *iid);
        if (published.count(name)) {
          EXPECT_EQ(answer.result, S_OK) << who << " asked for " << name;
          EXPECT_EQ(answer.view, views.at(name)) << who << " asked for " << name;
        } else {
          EXPECT_EQ(answer.result, E_NOINTERFACE) << who << " asked for " << name;
          EXPECT_TRUE(answer.outNulled) << who << " asked for " << name;
        }
      }
    }
  }
}

TEST_P(ComRules, OneAdapterPerInterfaceAtATimeAndOneExtensionForTheComponentsLife) {
  const ZEBBaseUnknown_var entity = model_.Of(GetParam());
  const std::int64_t extensions = Live(LiveKind::Extension, GetParam());
  for (int round = 0; round < 2; ++round) {
    // Views are made anew in the second round: the first round's died with their last release.
    const auto first = Views(entity);
    const auto second = Views(entity);
    for (const auto& [name, view] : first) {
      EXPECT_EQ(second.at(name), view) << name;
      EXPECT_LE(Live(LiveKind::Adapter, name + " on " + GetParam()), 1) << name;
    }
    EXPECT_EQ(Live(LiveKind::Extension, GetParam()), extensions + 1) << "round " << round;
  }
  for (const std::string& name : Published()) {
    EXPECT_EQ(Live(LiveKind::Adapter, name + " on " + GetParam()), 0)
        << name << " outlived its release";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ComRules, ::testing::ValuesIn(Classes()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvane::hardening
