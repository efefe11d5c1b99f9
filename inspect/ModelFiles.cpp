// Files written as one step: a new file beside the target, synced, then renamed onto it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "inspect/QuorvaneFiles.h"

namespace quorvane::inspect {
namespace {

std::string Problem() {
  return std::strerror(errno);
}

// The folder of a path, as open() takes it.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string WriteAtomically(const std::string& path, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  // A name of its own in the target's folder, so that the rename stays in one file system; made
  // with the mode a new file gets (0666 less the umask), as the target would be.
  std::string temporary;
  int descriptor = -1;
  while (descriptor < 0) {
    temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) return Problem();
  }
  std::string problem;
  if (!WriteAll(descriptor, text) || ::fsync(descriptor) != 0) problem = Problem();
  if (::close(descriptor) != 0 && problem.empty()) problem = Problem();
  if (problem.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) problem = Problem();
  if (!problem.empty()) {
    ::unlink(temporary.c_str());
    return problem;
  }
  // The rename itself outlives a crash once the folder is synced too.
  if (const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return "";
}

}  // namespace quorvane::inspect
