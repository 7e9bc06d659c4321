// What only a POSIX system shows: other processes, permissions, owners,
// links, file-size limits and devices.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "KolvoBufferUnit.h"
#include "Messages.h"
#include "TestSupport.h"

namespace {

TEST(TBuffer, ANameTooLongIsRefused) {
  TempDir dir;
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / std::string(300, 'x'), TBuffer::Mode::Create); }),
            CreateMessage(dir / std::string(300, 'x'), "Der Dateiname ist zu lang"));
}

TEST(TBuffer, AnotherProcessHoldingTheFileIsRefused) {
  TempDir dir;
  const std::string name = dir / "kurse.txt";
  WriteFile(name, "A\r");
  int bereit[2], fertig[2];
  ASSERT_EQ(pipe(bereit), 0);
  ASSERT_EQ(pipe(fertig), 0);
  const pid_t child = fork();
  if (child == 0) {
    TBuffer halter(name, TBuffer::Mode::Read);
    char c = 0;
    (void)!write(bereit[1], &c, 1);
    (void)!read(fertig[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(bereit[0], &c, 1), 1);
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Read); }), OpenMessage(name, kInGebrauch));
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Create); }),
            CreateMessage(name, kInGebrauch));
  (void)!write(fertig[1], &c, 1);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Read); }), "");
  for (int fd : {bereit[0], bereit[1], fertig[0], fertig[1]}) close(fd);
}

TEST(TBuffer, PermissionsAreRespected) {
  TempDir dir;
  mkdir((dir / "gesperrt").c_str(), 0555);
  WriteFile(dir / "unlesbar.txt", "A\r");
  chmod((dir / "unlesbar.txt").c_str(), 0200);
  WriteFile(dir / "schreibgeschuetzt.txt", "alt");
  chmod((dir / "schreibgeschuetzt.txt").c_str(), 0444);

  const auto meldungen = InChild(
      [&] {
        return MessageOf([&] { TBuffer(dir / "unlesbar.txt", TBuffer::Mode::Read); }) + "\n" +
               MessageOf([&] { TBuffer(dir / "gesperrt/export.txt", TBuffer::Mode::Create); }) +
               "\n" +
               MessageOf([&] { TBuffer(dir / "schreibgeschuetzt.txt", TBuffer::Mode::Create); });
      },
      /*unprivileged=*/true);
  EXPECT_EQ(meldungen, OpenMessage(dir / "unlesbar.txt", kVerweigert) + "\n" +
                           CreateMessage(dir / "gesperrt/export.txt", kVerweigert) + "\n" +
                           CreateMessage(dir / "schreibgeschuetzt.txt", kVerweigert));
  EXPECT_EQ(ReadFile(dir / "schreibgeschuetzt.txt"), "alt");
  EXPECT_EQ(dir.Listing(), "gesperrt schreibgeschuetzt.txt unlesbar.txt ");
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(TBuffer, ReplacingKeepsPermissionsOwnerAndLinks) {
  TempDir dir;
  const std::string alt = dir / "alt.txt";
  WriteFile(alt, "alt");
  chmod(alt.c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(alt.c_str(), 65534, 65534), 0);
  }
  WriteFile(dir / "ziel.txt", "alt");
  ASSERT_EQ(symlink("ziel.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("neu-ziel.txt", (dir / "offen.txt").c_str()), 0);

  const mode_t maske = umask(027);
  for (const auto* name : {"alt.txt", "neu.txt", "link.txt", "offen.txt"}) {
    TBuffer puffer(dir / name, TBuffer::Mode::Create);
    puffer.SchreibZeile(name);
    puffer.Commit();
  }
  umask(maske);

  EXPECT_EQ(ModeOf(alt), 0640u);
  struct stat info;
  ASSERT_EQ(stat(alt.c_str(), &info), 0);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);
  }
  EXPECT_EQ(ModeOf(dir / "neu.txt"), 0640u);  // 0666 less the umask
  EXPECT_EQ(ReadFile(dir / "ziel.txt"), "link.txt\r\n");
  EXPECT_EQ(ReadFile(dir / "neu-ziel.txt"), "offen.txt\r\n");
  ASSERT_EQ(lstat((dir / "link.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(lstat((dir / "offen.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(dir.Listing(), "alt.txt link.txt neu-ziel.txt neu.txt offen.txt ziel.txt ");
}

TEST(TBuffer, AFailedWriteLeavesTheEarlierFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string name = dir / "export.txt";
  WriteFile(name, "alt");
  // A child process whose files may not grow beyond 100,000 bytes.
  const std::string ergebnis = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit grenze{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &grenze);
    std::int64_t geschrieben = 0;
    TBuffer puffer(name, TBuffer::Mode::Create);
    const std::string meldung = MessageOf([&] {
      for (int i = 0; i < 300000; ++i) {
        puffer.SchreibByte('x');
        geschrieben = puffer.Position();
      }
    });
    // Still held, yet the temporary file is already gone, and it can never be committed.
    return meldung + " nach " + std::to_string(geschrieben) + ": " + dir.Listing() +
           MessageOf([&] { puffer.Commit(); });
  });
  // The system refuses the first block that would cross the limit.
  EXPECT_EQ(ergebnis, "Stream-Schreibfehler nach 262144: export.txt Stream-Schreibfehler");
  EXPECT_EQ(ReadFile(name), "alt");
  EXPECT_EQ(dir.Listing(), "export.txt ");
}

TEST(TBuffer, ADeviceIsWrittenInPlace) {
  TBuffer puffer("/dev/null", TBuffer::Mode::Create);
  puffer.SchreibZeile("x");
  EXPECT_NO_THROW(puffer.Commit());
}

}  // namespace
