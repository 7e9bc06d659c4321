#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "TestSupport.h"

std::string InChild(const std::function<std::string()>& body, bool unprivileged) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::string result;
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      result = "setuid failed";
    } else {
      result = body();
    }
    (void)!write(pipeFds[1], result.data(), result.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string result;
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) result.append(chunk, got);
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return result;
}
