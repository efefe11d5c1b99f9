/*
 * Runs a model file through check, load and three renderers, and aborts the process with a report
 * as soon as a result breaks a rule, so that a fuzzer sees a crash. JudgeModelFile uses one
 * session for the check and another for the load, then compares their outcomes. WithoutLeftovers
 * wraps a piece of work in two counts of live objects. JudgeModelFile does not load the component
 * library itself, so LoadLibrary has to come first, as it does through WithoutLeftovers or
 * LLVMFuzzerInitialize.
 */
#include "fuzz/Harness.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "inspect/QuorvaneInspect.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/inspect/PrintableText.h"

namespace quorvane::fuzz {
namespace {

using zeb::standin::ClientCoreSession;

bool gTracing = false;

// The PLM types the session makes people of, as quorvane-model makes them; no type stands for a
// node of kind object.
constexpr std::pair<inspect::Kind, const char*> kPeopleTypes[] = {
    {inspect::Kind::Person, "PLMPosPersonRef"},
    {inspect::Kind::Organization, "PLMPosOrganizationRef"},
    {inspect::Kind::Project, "PLMPosProjectRef"},
};

// A session as quorvane-model opens one: a dictionary that knows no name, and a resolver that
// makes each person, organization and project the file names, counting them.
struct Session {
  Session() { session.SetDictionary({}); }
  inspect::PeopleResolver Resolver() {
    // Captures this, so the resolver must not be used after its Session is gone.
    return [this](const inspect::PeopleReference& wanted) -> ZEBBaseUnknown_var {
      for (const auto& [kind, type] : kPeopleTypes) {
        if (kind != wanted.kind) continue;
        zeb::standin::AttributeValues values{{"V_id", std::string(wanted.id)}};
        if (!wanted.description.empty()) {
          values.emplace_back("V_description", std::string(wanted.description));
        }
        ++people;
        return session.CreateReference(type, values);
      }
      // A kind without a row in the table gets null and leaves the count alone.
      return nullptr;
    };
  }
  ClientCoreSession session;
  std::size_t people = 0;
};

// Stops when a line of the text is more than text, showing the line with its bytes past ASCII
// and its controls in hexadecimal.
void ExpectPrintable(const char* what, const std::string& text, const std::string& trace) {
  for (const std::string& line : quorvane::testing::Lines(text)) {
    if (quorvane::testing::Printable(line)) continue;
    std::string shown;
    for (const char c : line) {
      // Where char is signed, 0xE9 would otherwise widen to a negative int and print as FFFFFFE9,
      // which hex would cut short.
      const auto byte = static_cast<unsigned char>(c);
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += byte >= 0x20 && byte < 0x7F ? std::string(1, c) : std::string(hex);
    }
    Stop(std::string(what) + " holds a line that is not text only ====\n  " + shown, trace);
  }
}

std::string Described(const std::vector<inspect::LoadError>& errors) {
  std::string text;
  for (const inspect::LoadError& error : errors) text += inspect::Describe(error) + "\n";
  return text.empty() ? "no error\n" : text;
}

}  // namespace

void LoadLibrary() {
  // The static initializer runs once, however often this is called, and a failure aborts instead
  // of storing false.
  static const bool loaded = [] {
    const auto load = zeb::standin::LoadComponentLibrary(QUORVANE_LIBRARY_PATH);
    if (!load.Succeeded()) {
      std::fprintf(stderr, "cannot load %s: %s\n", QUORVANE_LIBRARY_PATH, load.error.c_str());
      for (const std::string& refused : load.refused)
        std::fprintf(stderr, "  %s\n", refused.c_str());
      std::abort();
    }
    return true;
  }();
  (void)loaded;
}

void SetTracing(bool on) {
  gTracing = on;
}

bool Tracing() {
  return gTracing;
}

void Stop(const std::string& what, const std::string& trace) {
  std::fprintf(stderr, "\n==== %s\n\n%s\n", what.c_str(), trace.c_str());
  std::fflush(stderr);
  std::abort();
}

void WithoutLeftovers(const std::function<void()>& work, const std::string& trace) {
  // Loading comes before the first snapshot, so objects the library makes while loading don't
  // count as growth.
  LoadLibrary();
  const auto before = zeb::standin::LiveObjects::Snapshot();
  work();
  const std::string growth =
      zeb::standin::LiveObjects::Growth(before, zeb::standin::LiveObjects::Snapshot());
  if (!growth.empty()) Stop("the run left live objects behind ====\n" + growth, trace);
}

ModelFile JudgeModelFile(std::string_view text, const std::string& trace) {
  ModelFile judged;
  {
    // The block destroys this session before the load starts, so the two runs share no people.
    Session checking;
    judged.errors = inspect::Check(text, checking.Resolver());
  }
  ExpectPrintable("check's errors", Described(judged.errors), trace);
  // Declared before manager and loaded, so it is destroyed after them.
  Session loading;
  const ZEBBaseUnknown_var manager = loading.session.CreateSecurityManager();
  const inspect::Loaded loaded =
      inspect::Load(text, ZEBCast<PLMIPosCoreSecurityAdmin>(manager), loading.Resolver());
  ExpectPrintable("the load's errors", Described(loaded.errors), trace);
  judged.loaded = loaded.Succeeded();
  // Only success is compared, not the wording: two check errors beside a successful load give true
  // != false and stop.
  if (judged.loaded != judged.errors.empty()) {
    Stop("check and load disagree ====\ncheck:\n" + Described(judged.errors) + "the load:\n" +
             Described(loaded.errors),
         trace);
  }
  if (!judged.loaded) {
    // People made by the resolver stay in the session after a failed load, so the expected count
    // is theirs, not zero: with three people, a fourth entity stops the run.
    if (loading.session.EntityCount() != loading.people) {
      Stop("a failed load left entities behind ====\n" + Described(loaded.errors), trace);
    }
    return judged;
  }
  const inspect::Model model = inspect::Inspect(loaded.entities);
  judged.written = inspect::RenderJson(model);
  ExpectPrintable("the JSON", judged.written, trace);
  ExpectPrintable("the text tree", inspect::RenderText(model), trace);
  ExpectPrintable("the DOT graph", inspect::RenderDot(model), trace);
  return judged;
}

}  // namespace quorvane::fuzz

// libFuzzer calls this once before the first input, so a library that cannot load shows up at
// startup.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  quorvane::fuzz::LoadLibrary();
  return 0;
}
