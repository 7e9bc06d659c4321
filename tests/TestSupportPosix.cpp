/*
 * Runs test code and programs in forked children and brings their results back through pipes. A
 * child made for a function sends back the string it returned, while one made for a program sets
 * up its limits, signals, folder and descriptors between fork and exec, so that the test process
 * keeps its own. The parent closes the pipe ends it does not use, drains the rest to their end and
 * only then waits for the child.
 */
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "TestSupport.h"

std::string InChild(const std::function<std::string()>& body, bool unprivileged) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::string result;
    // The group goes first: once the user is no longer root, the process may not change its group.
    // Without root the body runs as the current user.
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      result = "setuid failed";
    } else {
      // What went wrong in the child shows in the test's result, not as an
      // empty one.
      try {
        result = body();
      } catch (const std::exception& error) {
        result = std::string("Ausnahme im Kindprozess: ") + error.what();
      }
    }
    (void)!write(pipeFds[1], result.data(), result.size());
    // Leaves without the exit handlers and buffered output copied from the parent, which would
    // otherwise run or appear twice.
    _exit(0);
  }
  // While the parent held this end open, read() would never report the end. Reading comes before
  // waitpid() because a result larger than the pipe's buffer blocks the child until someone reads.
  close(pipeFds[1]);
  std::string result;
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) result.append(chunk, got);
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return result;
}

std::string InOwnMountNamespace(const std::function<std::string()>& body) {
  return InChild([&] {
    // A new namespace can still share mount events with the old one; marking all mounts private
    // keeps the body's mounts from spreading back.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("kein eigener Namensraum");
    return body();
  });
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child == 0) {
    for (const auto& [resource, limit] :
         {std::pair{RLIMIT_FSIZE, options.fileLimit}, std::pair{RLIMIT_AS, options.memoryLimit},
          std::pair{RLIMIT_STACK, options.stackLimit},
          std::pair{RLIMIT_NOFILE, options.openFileLimit}}) {
      if (!limit) continue;
      // Soft and hard limit are equal, so an unprivileged program cannot raise its own limit.
      const rlimit grenze{*limit, *limit};
      setrlimit(resource, &grenze);
    }
    const rlimit keinAbbild{0, 0};  // a signal that dumps core leaves no file
    setrlimit(RLIMIT_CORE, &keinAbbild);
    for (const int signal : options.ignored) std::signal(signal, SIG_IGN);
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
    if (options.inputFile.empty()) {
      dup2(in[0], 0);
    } else {
      const int file = open(options.inputFile.c_str(), O_RDONLY);
      if (file < 0) _exit(125);
      dup2(file, 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Nothing of the test's own goes with it, so that a limit on open files
    // counts the program's files alone.
    close_range(3, ~0U, 0);
    if (options.closedInput) close(0);
    if (options.closedOutput) close(1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (options.brokenOutput) {
    close(out[0]);
    out[0] = -1;
  }
  // Input goes in and output comes out side by side, so that neither waits
  // for the other.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  // Set after the fork, so that the program does not inherit it; a failed write then returns an
  // error instead of ending the test.
  const auto vorher = std::signal(SIGPIPE, SIG_IGN);  // a program that stopped reading early
  ProgramRun run{-1, "", ""};
  std::size_t given = 0;
  bool inputOpen = true;
  int open = out[0] >= 0 ? 2 : 1;
  while (open > 0 || inputOpen) {
    // Empty input gets here on the first pass, so the program sees end of file at once. The signal
    // goes out before the close, or the program could end on that end of file first.
    if (inputOpen && given == options.input.size()) {
      if (options.signal != 0) kill(child, options.signal);
      close(in[1]);
      inputOpen = false;
      continue;
    }
    pollfd fds[3] = {
        {out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents != 0) {
      const ssize_t n = write(in[1], options.input.data() + given, options.input.size() - given);
      if (n > 0) {
        given += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN) {
        given = options.input.size();  // the program took no more
      }
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts too, not just POLLIN: read() then returns 0 and the pipe is retired. Its
      // descriptor becomes -1, which poll() skips.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        (i == 0 ? run.out : run.err).append(chunk, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open;
      }
    }
  }
  std::signal(SIGPIPE, vorher);
  int status = 0;
  waitpid(child, &status, 0);
  // A program ended by SIGKILL, signal 9, gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string Which(const std::string& program) {
  const char* const path = std::getenv("PATH");
  for (std::string_view rest = path != nullptr ? path : "/usr/bin:/bin"; !rest.empty();) {
    // Without a further colon the entry runs to the end. For "/a:/b" the first pass tries "/a" and
    // leaves "/b", the second empties the rest.
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return std::string();
}
