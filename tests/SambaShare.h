#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "TestSupport.h"

// A school's shared folder: a Samba server of the test's own serves a folder
// as a share that guests may write, on 127.0.0.1, port 4455, and two
// computers see it, each through a FUSE mount of its own (smbnetfs), whose
// client refuses to rename an open file, lets no lock reach the other
// computer, and loses its worker for the share on a listing of a file's
// extended attributes. Everything lives in `dir`/samba: the
// server's configuration, state and log, the shared folder, each computer's
// home and mount point.
//
// Needs root and a mount namespace of the test's own (InOwnMountNamespace());
// it takes a network namespace of its own for the calling process, so that
// 127.0.0.1 and the port are its alone and tests may run side by side. It
// opens `dir` to everyone, since the server works in the shared folder as
// its guest, the user "nobody". The object ends the mounts and the server,
// by their ids; each goes with the test's process too, should that die.
class SambaShare {
 public:
  static constexpr int kComputers = 2;

  // Starts the server and mounts the share on both computers; Problem() says
  // whether that worked.
  explicit SambaShare(const TempDir& dir);
  ~SambaShare();
  SambaShare(const SambaShare&) = delete;
  SambaShare& operator=(const SambaShare&) = delete;

  // Why the share is not there, in German; empty when both computers see it.
  const std::string& Problem() const { return problem_; }
  // `name` in the shared folder on the server's own disk.
  std::string OnServer(const std::string& name) const;
  // `name` in the shared folder as computer `computer` (0 or 1) sees it.
  std::string OnComputer(int computer, const std::string& name) const;
  // What the server has logged so far.
  std::string ServerLog() const;
  // Why a test of a share cannot run here (not root, samba or smbnetfs
  // missing), in German, for GTEST_SKIP(); empty when it can.
  static std::string Unavailable();

 private:
  // Starts `program` with `args` and the environment `home` as HOME, its
  // output into `log`, gone with this process; its id, or 0.
  pid_t Start(const std::string& program, const std::vector<std::string>& args,
              const std::string& home, const std::string& log);
  void StartServer();
  void Mount(int computer);
  // Ends a process of ours and waits for it.
  static void End(pid_t& process);

  std::string folder_;  // dir/samba
  std::string problem_;
  pid_t server_ = 0;
  pid_t clients_[kComputers] = {};
  bool mounted_[kComputers] = {};
};
