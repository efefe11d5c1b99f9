// quorvane-model: shows and checks security model files, as the inspector writes them.
//
//   quorvane-model show [--json | --dot] FILE     load it into a fresh session and print it
//   quorvane-model check FILE                     check it, making nothing of the model
//
// The command is an embedder: it opens its own embedded client-core session, loads
// libQuorvane.so into it by name (through its run path, as a platform loads its libraries) and
// makes the people-organization objects the file names there, since the library does not.
#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneLoader.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"

namespace {

namespace inspect = quorvane::inspect;

constexpr const char* kUsage = R"(usage: quorvane-model show [--json | --dot] FILE
       quorvane-model check FILE
       quorvane-model --help
)";

constexpr const char* kHelp = R"(
show   loads the model file into a fresh embedded client-core session and prints the model
       as the inspector sees it: a text tree, or JSON (--json: the file's own layout, so a
       file the inspector wrote comes back byte for byte), or a Graphviz graph (--dot).
check  checks the file as show does before it makes anything, and makes nothing of the
       model: exit status 0 when it would load, 1 with one error per line.

FILE is a model file as the inspector writes it (the walkthrough's quorvane-model.json, for
one; its layout is in inspect/MODEL.md); - reads standard input. Each error names its place
in the file as a JSON pointer: /nodes/3/access: expected an access code ...

The session is the command's own. The library does not make members and grantees: the
command makes each person, organization and project the file names in its session, with the
file's identifier and description (a node of kind "object" cannot be made, and is reported).
Function ACIs take their dictionary identifiers from a dictionary that knows no name, so they
are the names themselves.

Exit status: 0 done, 1 the file has errors or could not be loaded, 2 wrong usage.
)";

struct Arguments {
  std::string verb;
  std::string format;  // show: "", "--json" or "--dot"
  std::string file;
};

std::optional<Arguments> Parse(const std::vector<std::string_view>& words) {
  Arguments arguments;
  for (std::string_view word : words) {
    if (arguments.verb.empty()) {
      if (word != "show" && word != "check") return std::nullopt;
      arguments.verb = word;
    } else if (arguments.verb == "show" && (word == "--json" || word == "--dot") &&
               arguments.format.empty() && arguments.file.empty()) {
      arguments.format = word;
    } else if (arguments.file.empty() && (word == "-" || !word.starts_with("-"))) {
      arguments.file = word;
    } else {
      return std::nullopt;
    }
  }
  if (arguments.file.empty()) return std::nullopt;
  return arguments;
}

std::optional<std::string> Read(const std::string& file) {
  std::ostringstream text;
  if (file == "-") {
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  text << in.rdbuf();
  return text.str();
}

// The people-organization object of a node, made in the session.
ZEBBaseUnknown_var MakePerson(zeb::standin::ClientCoreSession& session,
                              const inspect::PeopleReference& wanted) {
  const char* type = nullptr;
  switch (wanted.kind) {
    case inspect::Kind::Person:
      type = "PLMPosPersonRef";
      break;
    case inspect::Kind::Organization:
      type = "PLMPosOrganizationRef";
      break;
    case inspect::Kind::Project:
      type = "PLMPosProjectRef";
      break;
    default:  // no type of the session stands for any other object
      return nullptr;
  }
  zeb::standin::AttributeValues values{{"V_id", std::string(wanted.id)}};
  if (!wanted.description.empty()) {
    values.emplace_back("V_description", std::string(wanted.description));
  }
  return session.CreateReference(type, values);
}

// The library by its name, searched for in this program's run path as the dynamic loader does.
// The search is made here, since under a sanitizer dlopen is the sanitizer's, whose run path is
// not this program's.
void* OpenLibrary(const char* name) {
  void* self = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (self && dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* paths = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *paths = size;
    if (dlinfo(self, RTLD_DI_SERINFO, paths) == 0) {
      for (unsigned at = 0; at < paths->dls_cnt; ++at) {
        const std::string path = std::string(paths->dls_serpath[at].dls_name) + "/" + name;
        if (void* opened = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return opened;
      }
    }
  }
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

int Report(const std::string& file, const std::vector<inspect::LoadError>& errors) {
  for (const inspect::LoadError& error : errors) {
    std::cerr << file << ": " << inspect::Describe(error) << "\n";
  }
  return errors.empty() ? 0 : 1;
}

int Run(const Arguments& arguments) {
  const std::string shown = arguments.file == "-" ? "<stdin>" : arguments.file;
  const std::optional<std::string> text = Read(arguments.file);
  if (!text) {
    std::cerr << "quorvane-model: cannot read " << shown << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  zeb::standin::ClientCoreSession session;
  session.SetDictionary({});
  const inspect::PeopleResolver resolve = [&](const inspect::PeopleReference& wanted) {
    return MakePerson(session, wanted);
  };
  if (arguments.verb == "check") {
    const std::vector<inspect::LoadError> errors = inspect::Check(*text, resolve);
    if (errors.empty()) std::cout << shown << ": a model file that loads\n";
    return Report(shown, errors);
  }
  // Never closed: the component runtime keeps the library's factories to the end.
  if (!OpenLibrary(QUORVANE_LIBRARY_NAME)) {
    std::cerr << "quorvane-model: cannot load " << QUORVANE_LIBRARY_NAME << ": " << dlerror()
              << "\n";
    return 1;
  }
  const ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  const auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
  const inspect::Loaded loaded = inspect::Load(*text, admin, resolve);
  if (!loaded.Succeeded()) return Report(shown, loaded.errors);
  const inspect::Model model = inspect::Inspect(loaded.entities);
  std::cout << (arguments.format == "--json"  ? inspect::RenderJson(model)
                : arguments.format == "--dot" ? inspect::RenderDot(model)
                                              : inspect::RenderText(model));
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
    std::cout << kUsage << kHelp;
    return 0;
  }
  if (words.size() == 1 && words[0] == "--version") {
    std::cout << "quorvane-model " QUORVANE_VERSION "\n";
    return 0;
  }
  const std::optional<Arguments> arguments = Parse(words);
  if (!arguments) {
    std::cerr << kUsage;
    return 2;
  }
  return Run(*arguments);
}
