// Runs a piece of a test in a child process of its own, for what must start from a process in
// which the library has not been loaded, or must watch a process end.
//
//   const ChildResult child = RunInChild([](int out) { WriteAll(out, "loaded\n"); return 0; });
//   EXPECT_EQ(child.exitCode, 0) << child.output;
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

namespace quorvane::testing {

// The exit code of a child whose body threw.
inline constexpr int kChildThrew = 125;

struct ChildResult {
  int exitCode = -1;  // -1 when the child did not exit by itself
  int signal = 0;     // the signal that ended it, if one did
  std::string output;
};

// Writes the whole text to the descriptor.
inline void WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// Forks; the child runs body(descriptor of the output pipe) and ends with the code body returns
// (kChildThrew when it throws), without running exit handlers (a body that wants them calls
// std::exit itself). The parent waits for the child and collects what it wrote, its standard error
// included (where a process that ends itself says why).
template <class Body>
ChildResult RunInChild(Body&& body) {
  ChildResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    result.output = "no pipe";
    return result;
  }
  std::fflush(nullptr);  // nothing buffered here is written twice
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], STDERR_FILENO);
    // An exception must not take the child back into the caller's code.
    int code = kChildThrew;
    try {
      code = body(pipeEnds[1]);
    } catch (const std::exception& thrown) {
      WriteAll(pipeEnds[1], std::string("the child's body threw: ") + thrown.what() + '\n');
    } catch (...) {
      WriteAll(pipeEnds[1], "the child's body threw\n");
    }
    _exit(code);
  }
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    result.output = "no child process";
    return result;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace quorvane::testing
