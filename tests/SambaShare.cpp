/*
 * Sets up a Samba server and two smbnetfs clients as child processes, all on a loopback of their
 * own. The constructor goes step by step, namespaces, server, then mounts, and stops at the first
 * step that fills `problem_`. Start() makes each process, AwaitWhileRunning() waits for it to be
 * usable, and End() stops it. A process id of 0 means that there is nothing to end, which lets the
 * destructor run after a setup that stopped anywhere.
 */
#include "SambaShare.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

namespace {

constexpr int kPort = 4455;
constexpr const char* kShare = "schule";
// How long the server and a mount may take to come up on a busy machine
// before the share counts as failed.
constexpr auto kStartLimit = std::chrono::seconds(60);

// Whether this process has a mount namespace of its own, not its parent's.
bool OwnMountNamespace() {
  std::error_code error;
  // The link's text names the namespace by number, so equal texts mean that parent and child share
  // one.
  const auto own = std::filesystem::read_symlink("/proc/self/ns/mnt", error);
  const auto parents =
      std::filesystem::read_symlink("/proc/" + std::to_string(getppid()) + "/ns/mnt", error);
  return !error && own != parents;
}

// A network namespace of the process's own, whose loopback is up.
bool OwnLoopback() {
  // Must come before the socket is made, as a socket belongs to the namespace it was created in.
  // Processes forked later inherit the namespace, so server and clients meet on the same loopback.
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  // The flags are read first so that setting IFF_UP keeps the others. A new network namespace
  // starts with its loopback down.
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) close(fd);
  return up;
}

// A connection that is accepted shows that something listens on the port; it is closed again
// without a word sent.
bool Answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool answers =
      fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return answers;
}

// Waits until `ready` holds while `process` runs, up to kStartLimit; a
// process that ended meanwhile is reaped, and its id forgotten.
bool AwaitWhileRunning(pid_t& process, const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (!ready()) {
    // waitpid() gives 0 while the process runs. Otherwise it has been reaped and its id may be
    // given to another process, so it is set to 0 and End() will not signal it. On a timeout the
    // id stays, for End() to use. `process` must not be 0 on entry, which waitpid() would take as
    // any child of the group.
    if (waitpid(process, nullptr, WNOHANG) != 0) {
      process = 0;
      return false;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Writes a file that only its owner may read, as smbnetfs wants its own.
void WritePrivate(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  chmod(path.c_str(), 0600);
}

}  // namespace

std::string SambaShare::Unavailable() {
  if (geteuid() != 0) return "braucht root";
  if (Which("smbd").empty() || Which("smbnetfs").empty()) return "braucht samba und smbnetfs";
  return "";
}

SambaShare::SambaShare(const TempDir& dir) : folder_(dir / "samba") {
  // Checked before anything is changed: without a mount namespace of its own, the mounts would
  // show up outside the test.
  if (!OwnMountNamespace()) {
    problem_ = "kein eigener Namensraum zum Einhängen";
    return;
  }
  if (!OwnLoopback()) {
    problem_ = "kein eigenes Netz";
    return;
  }
  // TempDir lets just its owner in, and the guest has to pass through `dir` to reach the shared
  // folder.
  dir.OpenToEveryone();
  std::filesystem::create_directory(folder_);
  StartServer();
  for (int computer = 0; computer < kComputers && problem_.empty(); ++computer) Mount(computer);
}

SambaShare::~SambaShare() {
  for (int computer = 0; computer < kComputers; ++computer) {
    if (mounted_[computer]) {
      const std::string point = folder_ + "/pc" + std::to_string(computer + 1);
      // Detaching works even while something still uses the mount. The clients go before the
      // server they talk to.
      umount2(point.c_str(), MNT_DETACH);
    }
    End(clients_[computer]);
  }
  End(server_);
}

std::string SambaShare::OnServer(const std::string& name) const {
  return folder_ + "/" + kShare + "/" + name;
}

std::string SambaShare::OnComputer(int computer, const std::string& name) const {
  return folder_ + "/pc" + std::to_string(computer + 1) + "/127.0.0.1:" + std::to_string(kPort) +
         "/" + kShare + "/" + name;
}

std::string SambaShare::ServerLog() const {
  return Exists(folder_ + "/log/log.smbd") ? ReadFile(folder_ + "/log/log.smbd") : "";
}

// Only the parent returns from here. The child either becomes `program` or leaves with _exit(),
// which runs none of the test's exit handlers: 126 when its setup fails, 127 when the program
// cannot be run.
pid_t SambaShare::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::string& home, const std::string& log) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child != 0) return child < 0 ? 0 : child;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl() took effect, no signal would come any more; the changed
  // parent id shows it.
  if (getppid() != parent) _exit(126);
  // Opened before chdir(), so that a relative `log` still counts from the test's own folder.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || nothing < 0 || chdir(folder_.c_str()) != 0) _exit(126);
  dup2(nothing, 0);
  dup2(out, 1);
  dup2(out, 2);
  // Closes whatever the test had open, and `out` and `nothing` too, whose copies live on as 0, 1
  // and 2.
  close_range(3, ~0U, 0);
  const std::string homeVariable = "HOME=" + home;
  char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char language[] = "LANG=C.UTF-8";
  // The whole environment of the program; nothing is taken over from the test's.
  char* environment[] = {const_cast<char*>(homeVariable.c_str()), path, language, nullptr};
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execve(program.c_str(), argv.data(), environment);
  _exit(127);
}

void SambaShare::StartServer() {
  for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "log", kShare})
    std::filesystem::create_directory(folder_ + "/" + sub);
  // The guest owns the shared folder, as a server's user does.
  if (chown(OnServer("").c_str(), 65534, 65534) != 0) {
    problem_ = "der geteilte Ordner gehört nicht dem Gast";
    return;
  }
  const std::string in = folder_ + "/";
  // Keeps the server's files inside `folder_` and its network on the loopback. A "max log size" of
  // 0 means no limit, so the log is not rotated away from ServerLog().
  const std::pair<const char*, std::string> global[] = {
      {"smb ports", std::to_string(kPort)},
      {"interfaces", "127.0.0.1/8"},
      {"bind interfaces only", "yes"},
      {"disable netbios", "yes"},
      {"server role", "standalone server"},
      {"map to guest", "Bad User"},
      {"load printers", "no"},
      {"printcap name", "/dev/null"},
      {"disable spoolss", "yes"},
      {"private dir", in + "private"},
      {"lock directory", in + "lock"},
      {"state directory", in + "state"},
      {"cache directory", in + "cache"},
      {"pid directory", in + "pid"},
      {"ncalrpc dir", in + "ncalrpc"},
      {"log file", in + "log/log.smbd"},
      {"log level", "1"},
      {"max log size", "0"},
  };
  std::string config = "[global]\n";
  for (const auto& [key, value] : global) config += "  " + std::string(key) + " = " + value + "\n";
  config += std::string("[") + kShare + "]\n  path = " + OnServer("") +
            "\n  guest ok = yes\n  guest only = yes\n  read only = no\n";
  WriteFile(folder_ + "/smb.conf", config);
  // In a process group of its own, which it ends as a whole when it ends;
  // its log in its folder from the start, before it has read where.
  server_ =
      Start(Which("smbd"),
            {"--foreground", "--configfile=" + in + "smb.conf", "--log-basename=" + in + "log"},
            folder_, in + "log/ausgabe.txt");
  // A server that ends early is noticed at once, without waiting out kStartLimit, and its log goes
  // into the problem.
  if (server_ == 0 || !AwaitWhileRunning(server_, [] { return Answers(kPort); }))
    problem_ = "der Server antwortet nicht: " + ServerLog();
}

void SambaShare::Mount(int computer) {
  const std::string pc = folder_ + "/pc" + std::to_string(computer + 1);
  // A home for each computer gives each client its own configuration, which must be complete
  // before the client starts.
  const std::string home = pc + "-home";
  std::filesystem::create_directories(home + "/.smb");
  std::filesystem::create_directory(pc);
  WritePrivate(home + "/.smb/smb.conf", "[global]\n");
  WritePrivate(home + "/.smb/smbnetfs.conf",
               "include \"smbnetfs.auth\"\n"
               "include \"smbnetfs.host\"\n"
               "local_charset \"UTF-8\"\n"
               "smb_query_browsers \"false\"\n"
               "use_libsecret \"false\"\n");
  WritePrivate(home + "/.smb/smbnetfs.auth", "auth \"127.0.0.1\" \"guest\" \"\"\n");
  WritePrivate(home + "/.smb/smbnetfs.host", "host \"127.0.0.1\" visible=true\n");
  // "-f" keeps smbnetfs in the foreground, so the id from Start() stays that of the client itself.
  clients_[computer] = Start(Which("smbnetfs"), {pc, "-f"}, home, pc + "-ausgabe.txt");
  struct stat above;
  stat(folder_.c_str(), &above);
  mounted_[computer] = clients_[computer] != 0 && AwaitWhileRunning(clients_[computer], [&] {
                         struct stat point;
                         // The mount point is an ordinary folder on the device of `folder_` until
                         // the file system is mounted on it; then its device number differs.
                         return stat(pc.c_str(), &point) == 0 && point.st_dev != above.st_dev;
                       });
  struct stat share;
  // A mount can be there without the server being reached, so the share itself is looked up
  // through it. `mounted_` stays true if that fails, and the destructor still unmounts.
  if (!mounted_[computer] || stat(OnComputer(computer, "").c_str(), &share) != 0 ||
      !S_ISDIR(share.st_mode))
    problem_ = "pc" + std::to_string(computer + 1) + " sieht den geteilten Ordner nicht: " +
               (Exists(pc + "-ausgabe.txt") ? ReadFile(pc + "-ausgabe.txt") : "");
}

void SambaShare::End(pid_t& process) {
  // Needed because kill() with 0 would signal the test's own process group.
  if (process == 0) return;
  kill(process, SIGTERM);
  // Blocks until the process has ended, and reaps it so that no zombie stays.
  waitpid(process, nullptr, 0);
  process = 0;
}
