// quorvane-model: shows and checks security model files, as the inspector writes them.
//
//   quorvane-model show [--json | --dot] [-o OUT] FILE   load it into a fresh session and print it
//   quorvane-model check [--max-errors N] FILE          check it, making nothing of the model
//   quorvane-model diff [--json | --dot] OLD NEW        what changed between two models
//   quorvane-model lint [--format F] [--at T] FILE      what in a model is probably a mistake
//   quorvane-model test MODEL CASES                     the cases file's assertions on the model
//
// The command is an embedder: it opens its own embedded client-core session, loads
// libQuorvane.so into it by name (through its run path, as a platform loads its libraries) and
// makes the people-organization objects the file names there, since the library does not.
//
// Every verb, now and later, ends with one of three statuses (Exit below); a verb is a row of
// kVerbs, which says what the statuses mean for it.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/QuorvaneCases.h"
#include "inspect/QuorvaneDiff.h"
#include "inspect/QuorvaneFiles.h"
#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneLint.h"
#include "inspect/QuorvaneLoader.h"
#include "inspect/QuorvaneReview.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"

namespace {

namespace inspect = quorvane::inspect;

// The exit status of every verb:
//   0 fine;
//   1 what the verb looks for was found: for show and check, errors in the file's content; for
//     a verb that compares, lints or tests models, the differences, findings or failed cases;
//   2 wrong usage, a file that cannot be read or written, or, for a verb that compares, lints or
//     tests models, a model file that does not pass check.
enum class Exit { Fine = 0, Found = 1, Unusable = 2 };

// help2man reads the synopsis from the "Usage:" and "  or:" lines.
constexpr const char* kUsage = R"(Usage: quorvane-model show [--json | --dot] [-o OUT] FILE
  or:  quorvane-model check [--max-errors N] FILE
  or:  quorvane-model diff [--json | --dot] [--max-errors N] OLD NEW
  or:  quorvane-model lint [--format text|json|sarif] [--at TIME] [--disable CODE]...
                           [--fail-on error|warning|note] [--max-errors N] FILE
  or:  quorvane-model test [--max-errors N] MODEL CASES
  or:  quorvane-model --help | --version
)";

constexpr const char* kHelp = R"(
show   loads the model file into a fresh embedded client-core session and prints the model
       as the inspector sees it: a text tree, or JSON (--json: the file's own layout, so a
       file the inspector wrote comes back byte for byte), or a Graphviz graph (--dot).
       -o OUT writes it to the file OUT instead, whole: into a new file beside OUT, which
       then takes its name.
check  checks the file as show does before it makes anything, and makes nothing of the
       model: it passes exactly when show would load the file. It prints one error per
       line, at most N (--max-errors, 100 by default), then how many more there are.
diff   loads OLD into a fresh session and reads it back, closes the session, does the same
       with NEW, and says what differs between the two models (not between the files):
       entities matched by kind and identifier (what has none of its own, by its owner and
       its place there), the values that changed, what was added and removed, then the
       access each grantee gains or loses. --json gives the same as a document
       (inspect/REVIEW.md); --dot draws NEW with what was added, changed and removed (dashed)
       in their own colours. As diff(1): 0 the same model, 1 different, 2 trouble (a file
       that does not pass check, with its errors).
lint   loads FILE as diff does and reports what in the model is probably a mistake: one
       finding per line, FILE:POINTER: CODE severity KEY "IDENTIFIER": MESSAGE. The rules,
       their codes and what each finds are in docs/LINT.md. --format json writes a document
       (inspect/REVIEW.md), --format sarif a SARIF 2.1.0 log for code-scanning services.
       --at TIME judges expirations at TIME (2026-01-01, 2026-01-01T08:00:00Z or seconds
       since 1970; now by default); --disable CODE turns a rule off (again for more);
       --fail-on LEVEL (warning by default) says which findings make the status 1: those of
       that severity or a graver one. 0 otherwise, 2 trouble.
test   loads MODEL as diff does and runs the assertions of the cases file CASES on it (its
       layout is in inspect/REVIEW.md): what a grantee holds at a time, an entity's values,
       an ACI's members, what a group holds, a function ACI's conditions, that something is
       absent. One line per case, "ok" or "FAIL" with what was expected and what the model
       gives, then "N passed, M failed". 0 when all pass, 1 when any fails (a case that
       names nothing in the model fails so), 2 trouble (a model file that does not pass
       check, a cases file that is not right, each with its errors).

FILE is a model file as the inspector writes it (the walkthrough's quorvane-model.json, for
one; its layout is in inspect/MODEL.md); - reads standard input. Each error line begins with
the file's name and names its place in the file as a JSON pointer: FILE: /nodes/3/access:
expected an access code ... Texts of the file are shown with JSON's escapes, so that no file
can put a control character on the terminal.

The session is the command's own. The library does not make members and grantees: the
command makes each person, organization and project the file names in its session, with the
file's identifier and description (a node of kind "object" cannot be made, and is reported).
Function ACIs take their dictionary identifiers from a dictionary that knows no name, so they
are the names themselves.

Exit status, the same for every verb: 0 fine; 1 what the verb looks for was found (for show
and check: errors in the file's content; for diff: differences; for lint: findings at the
--fail-on level; for test: failed cases); 2 wrong usage, a file that cannot be read or
written, or, for diff, lint and test, a model file that does not pass check (and for test, a
cases file that is not right).
)";

struct Arguments {
  std::string format;  // show, diff: "", "--json" or "--dot"; lint: "text", "json" or "sarif"
  std::string output;  // show: -o
  std::size_t maxErrors = 100;
  inspect::LintOptions lint;                              // lint: --at, --disable
  inspect::Severity failOn = inspect::Severity::Warning;  // lint: --fail-on
  std::vector<std::string> files;
};

struct Verb {
  const char* name;
  const char* options;  // those it takes; "-o" and "--max-errors" take a value
  std::size_t files;    // how many files it is given
  // Whether errors in a model file are what the verb looks for (1), or make its models unusable
  // (2), as for a verb that compares, lints or tests models.
  bool looksForModelErrors;
  Exit (*run)(const Verb&, const Arguments&);
};

Exit Show(const Verb& verb, const Arguments& arguments);
Exit CheckFile(const Verb& verb, const Arguments& arguments);
Exit DiffFiles(const Verb& verb, const Arguments& arguments);
Exit LintFile(const Verb& verb, const Arguments& arguments);
Exit TestCases(const Verb& verb, const Arguments& arguments);

constexpr Verb kVerbs[] = {
    {"show", "--json --dot -o", 1, true, &Show},
    {"check", "--max-errors", 1, true, &CheckFile},
    {"diff", "--json --dot --max-errors", 2, false, &DiffFiles},
    {"lint", "--format --at --disable --fail-on --max-errors", 1, false, &LintFile},
    {"test", "--max-errors", 2, false, &TestCases},
};

bool Takes(const Verb& verb, std::string_view option) {
  std::string_view options = verb.options;
  while (!options.empty()) {
    const std::size_t end = options.find(' ');
    if (options.substr(0, end) == option) return true;
    options.remove_prefix(end == std::string_view::npos ? options.size() : end + 1);
  }
  return false;
}

std::optional<std::size_t> Count(std::string_view word) {
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), count);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return count;
}

// The severities, gravest first.
constexpr inspect::Severity kLevels[] = {inspect::Severity::Error, inspect::Severity::Warning,
                                         inspect::Severity::Note};

// The verb and its arguments, or nothing for wrong usage.
std::optional<std::pair<const Verb*, Arguments>> Parse(const std::vector<std::string_view>& words) {
  if (words.empty()) return std::nullopt;
  const Verb* verb = nullptr;
  for (const Verb& known : kVerbs) {
    if (words[0] == known.name) verb = &known;
  }
  if (!verb) return std::nullopt;
  Arguments arguments;
  arguments.lint.at = std::time(nullptr);
  for (std::size_t at = 1; at < words.size(); ++at) {
    const std::string_view word = words[at];
    const bool valued = word == "-o" || word == "--max-errors" || word == "--format" ||
                        word == "--at" || word == "--disable" || word == "--fail-on";
    if (word.starts_with("-") && word != "-" && !Takes(*verb, word)) return std::nullopt;
    if (valued && at + 1 == words.size()) return std::nullopt;
    const std::string_view value = valued ? words[++at] : std::string_view();
    if (word == "--json" || word == "--dot" || word == "--format") {
      if (!arguments.format.empty()) return std::nullopt;
      if (word == "--format" && value != "text" && value != "json" && value != "sarif") {
        return std::nullopt;
      }
      arguments.format = valued ? value : word;
    } else if (word == "-o") {
      arguments.output = value;
    } else if (word == "--max-errors") {
      const std::optional<std::size_t> count = Count(value);
      if (!count) return std::nullopt;
      arguments.maxErrors = *count;
    } else if (word == "--at") {
      const std::optional<std::int64_t> time = inspect::ParseTime(value);
      if (!time) return std::nullopt;
      arguments.lint.at = *time;
    } else if (word == "--disable") {
      const inspect::LintRule* rule = inspect::FindLintRule(value);
      if (!rule) return std::nullopt;
      arguments.lint.disabled.push_back(rule);
    } else if (word == "--fail-on") {
      const auto level = std::find_if(
          std::begin(kLevels), std::end(kLevels),
          [&](inspect::Severity severity) { return value == inspect::SeverityName(severity); });
      if (level == std::end(kLevels)) return std::nullopt;
      arguments.failOn = *level;
    } else {
      arguments.files.emplace_back(word);
    }
  }
  if (arguments.files.size() != verb->files) return std::nullopt;
  return std::pair{verb, arguments};
}

// The file's name in messages, as it was given.
std::string Shown(const std::string& file) {
  return file == "-" ? "<stdin>" : file;
}

// The whole text of the file, or nothing, with a line that says why.
std::optional<std::string> Read(const std::string& file) {
  if (file == "-") {
    std::ostringstream text;
    text << std::cin.rdbuf();
    return text.str();
  }
  std::error_code error;
  const std::filesystem::file_type type = std::filesystem::status(file, error).type();
  if (type == std::filesystem::file_type::not_found) {
    std::cerr << file << ": no such file\n";
    return std::nullopt;
  }
  if (type == std::filesystem::file_type::directory) {
    std::cerr << file << ": is a folder, not a model file\n";
    return std::nullopt;
  }
  // Read with the C library, which reports a failed read where a stream would throw.
  std::FILE* in = std::fopen(file.c_str(), "rb");
  std::string text;
  char buffer[1 << 16];
  for (std::size_t got = 1; in && got > 0;) {
    got = std::fread(buffer, 1, sizeof buffer, in);
    text.append(buffer, got);
  }
  const bool read = in && !std::ferror(in);
  const int problem = errno;
  if (in) std::fclose(in);
  if (read) return text;
  std::cerr << file << ": cannot read it: " << std::strerror(problem) << "\n";
  return std::nullopt;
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

// The session a verb loads into: the command's own, with a dictionary that knows no name and a
// resolver that makes the people the file names.
struct Session {
  Session() { session.SetDictionary({}); }
  inspect::PeopleResolver Resolver() {
    return [this](const inspect::PeopleReference& wanted) { return MakePerson(session, wanted); };
  }
  zeb::standin::ClientCoreSession session;
};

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

// The errors of a model file, at most maxErrors of them and then how many more there are; the
// status they give the verb.
Exit Report(const Verb& verb, const Arguments& arguments, const std::string& file,
            const std::vector<inspect::LoadError>& errors) {
  const std::string shown = Shown(file);
  for (std::size_t at = 0; at < errors.size() && at < arguments.maxErrors; ++at) {
    std::cerr << shown << ": " << inspect::Describe(errors[at]) << "\n";
  }
  if (errors.size() > arguments.maxErrors) {
    const std::size_t more = errors.size() - arguments.maxErrors;
    std::cerr << shown << ": and " << more << " more error" << (more == 1 ? "" : "s") << "\n";
  }
  if (errors.empty()) return Exit::Fine;
  return verb.looksForModelErrors ? Exit::Found : Exit::Unusable;
}

Exit CheckFile(const Verb& verb, const Arguments& arguments) {
  const std::string& file = arguments.files[0];
  const std::optional<std::string> text = Read(file);
  if (!text) return Exit::Unusable;
  Session session;
  const std::vector<inspect::LoadError> errors = inspect::Check(*text, session.Resolver());
  if (errors.empty()) std::cout << Shown(file) << ": a model file that loads\n";
  return Report(verb, arguments, file, errors);
}

// The library, opened once for the whole run: the component runtime keeps its factories to the
// end, so it is never closed.
bool LibraryOpened() {
  static const bool opened = OpenLibrary(QUORVANE_LIBRARY_NAME) != nullptr;
  if (!opened) {
    std::cerr << "quorvane-model: cannot load " << QUORVANE_LIBRARY_NAME << ": " << dlerror()
              << "\n";
  }
  return opened;
}

// The output of a verb, on standard output; Fine when all of it was written.
Exit Print(const std::string& text) {
  return std::cout << text << std::flush ? Exit::Fine : Exit::Unusable;
}

Exit Show(const Verb& verb, const Arguments& arguments) {
  const std::string& file = arguments.files[0];
  const std::optional<std::string> text = Read(file);
  if (!text || !LibraryOpened()) return Exit::Unusable;
  Session session;
  const ZEBBaseUnknown_var manager = session.session.CreateSecurityManager();
  const auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
  const inspect::Loaded loaded = inspect::Load(*text, admin, session.Resolver());
  if (!loaded.Succeeded()) return Report(verb, arguments, file, loaded.errors);
  const inspect::Model model = inspect::Inspect(loaded.entities);
  const std::string shown = arguments.format == "--json"  ? inspect::RenderJson(model)
                            : arguments.format == "--dot" ? inspect::RenderDot(model)
                                                          : inspect::RenderText(model);
  if (arguments.output.empty()) return Print(shown);
  if (const std::string problem = inspect::WriteAtomically(arguments.output, shown);
      !problem.empty()) {
    std::cerr << arguments.output << ": cannot write it: " << problem << "\n";
    return Exit::Unusable;
  }
  return Exit::Fine;
}

// The model of a file, loaded into a session of its own that is closed again before it returns
// (one session is open at a time); nothing, when it cannot be had, with the reason printed.
std::optional<inspect::FileModel> Review(const Verb& verb, const Arguments& arguments,
                                         const std::string& file,
                                         const std::optional<std::string>& text) {
  if (!text || !LibraryOpened()) return std::nullopt;
  Session session;
  const ZEBBaseUnknown_var manager = session.session.CreateSecurityManager();
  inspect::FileModel model =
      inspect::LoadForReview(*text, ZEBCast<PLMIPosCoreSecurityAdmin>(manager), session.Resolver());
  if (!model.errors.empty()) {
    Report(verb, arguments, file, model.errors);
    return std::nullopt;
  }
  return model;
}

Exit DiffFiles(const Verb& verb, const Arguments& arguments) {
  const std::optional<inspect::FileModel> older =
      Review(verb, arguments, arguments.files[0], Read(arguments.files[0]));
  if (!older) return Exit::Unusable;
  const std::optional<inspect::FileModel> newer =
      Review(verb, arguments, arguments.files[1], Read(arguments.files[1]));
  if (!newer) return Exit::Unusable;
  const inspect::ModelDiff diff = inspect::Diff(older->model, newer->model);
  const std::string shown =
      arguments.format == "--json"
          ? inspect::RenderDiffJson(diff, Shown(arguments.files[0]), Shown(arguments.files[1]))
      : arguments.format == "--dot" ? inspect::RenderDiffDot(diff, older->model, newer->model)
                                    : inspect::RenderDiffText(diff);
  const Exit printed = Print(shown);
  if (printed != Exit::Fine) return printed;
  return diff.Same() ? Exit::Fine : Exit::Found;
}

Exit LintFile(const Verb& verb, const Arguments& arguments) {
  const std::string& file = arguments.files[0];
  const std::optional<std::string> text = Read(file);
  const std::optional<inspect::FileModel> model = Review(verb, arguments, file, text);
  if (!model) return Exit::Unusable;
  const std::vector<inspect::Finding> findings = inspect::Lint(model->model, arguments.lint);
  const std::string shown =
      arguments.format == "json"
          ? inspect::RenderLintJson(*model, findings, Shown(file), arguments.lint)
      : arguments.format == "sarif" ? inspect::RenderLintSarif(*model, findings, Shown(file), *text)
                                    : inspect::RenderLintText(*model, findings, Shown(file));
  const Exit printed = Print(shown);
  if (printed != Exit::Fine) return printed;
  const bool fails = std::any_of(findings.begin(), findings.end(), [&](const auto& finding) {
    return finding.rule->severity <= arguments.failOn;
  });
  return fails ? Exit::Found : Exit::Fine;
}

Exit TestCases(const Verb& verb, const Arguments& arguments) {
  const std::optional<inspect::FileModel> model =
      Review(verb, arguments, arguments.files[0], Read(arguments.files[0]));
  if (!model) return Exit::Unusable;
  const std::optional<std::string> text = Read(arguments.files[1]);
  if (!text) return Exit::Unusable;
  std::vector<inspect::LoadError> errors;
  const std::optional<std::vector<inspect::Case>> cases = inspect::ReadCases(*text, errors);
  if (!cases) return Report(verb, arguments, arguments.files[1], errors);
  const std::vector<inspect::CaseResult> results = inspect::RunCases(*cases, model->model);
  const Exit printed = Print(inspect::RenderCaseResults(results));
  if (printed != Exit::Fine) return printed;
  const bool failed = std::any_of(results.begin(), results.end(),
                                  [](const inspect::CaseResult& result) { return !result.passed; });
  return failed ? Exit::Found : Exit::Fine;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
    std::cout << kUsage << kHelp;
    return static_cast<int>(Exit::Fine);
  }
  if (words.size() == 1 && words[0] == "--version") {
    std::cout << "quorvane-model " QUORVANE_VERSION "\n";
    return static_cast<int>(Exit::Fine);
  }
  const auto parsed = Parse(words);
  if (!parsed) {
    std::cerr << kUsage;
    return static_cast<int>(Exit::Unusable);
  }
  const auto& [verb, arguments] = *parsed;
  return static_cast<int>(verb->run(*verb, arguments));
}
