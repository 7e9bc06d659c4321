#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>

#include "KolvoBufferUnit.h"
#include "TestSupport.h"

namespace {

const std::string kNichtGefunden = "Das System kann die angegebene Datei nicht finden";
const std::string kVerweigert = "Zugriff verweigert";
const std::string kInGebrauch =
    "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet "
    "wird";
const std::string kOrdner = "Der Name bezeichnet einen Ordner";

std::string OpenMessage(const std::string& path, const std::string& cause) {
  return "Datei " + path + " kann nicht geöffnet werden. " + cause;
}
std::string CreateMessage(const std::string& path, const std::string& cause) {
  return "Datei \"" + path + "\" kann nicht erstellt werden. " + cause;
}

std::string LiesAlles(TBuffer& puffer, bool zeichen) {
  std::string bytes;
  for (std::int64_t i = puffer.Size(); i > 0; --i)
    bytes += static_cast<char>(zeichen ? puffer.LiesZeichen() : puffer.LiesByte());
  return bytes;
}

// Mac Roman byte -> Windows-1252 byte of the same character.
const std::map<int, int> kUmlaute = {{0x80, 0xC4}, {0x85, 0xD6}, {0x86, 0xDC}, {0x8A, 0xE4},
                                     {0x9A, 0xF6}, {0x9F, 0xFC}, {0xA7, 0xDF}, {0xB4, 0xA5}};

TEST(TBuffer, TranslatesExactlyTheEightCharactersBothWays) {
  TempDir dir;
  WriteFile(dir / "a", "");
  TBuffer puffer(dir / "a", TBuffer::Mode::Read);
  EXPECT_FALSE(puffer.Umlaute());
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(puffer.MacNachAnsi(b), b);
    EXPECT_EQ(puffer.AnsiNachMac(b), b);
  }
  puffer.SetUmlaute(true);
  std::map<int, int> zurueck;
  for (const auto& [mac, ansi] : kUmlaute) zurueck[ansi] = mac;
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(puffer.MacNachAnsi(b), kUmlaute.count(b) ? kUmlaute.at(b) : b) << b;
    EXPECT_EQ(puffer.AnsiNachMac(b), zurueck.count(b) ? zurueck.at(b) : b) << b;
  }
}

TEST(TBuffer, ReadsBytesAndCharacters) {
  TempDir dir;
  WriteFile(dir / "a", "\x80\x9A\xA7\xC4\t\r\n");
  TBuffer puffer(dir / "a", TBuffer::Mode::Read);
  EXPECT_EQ(puffer.Size(), 7);
  EXPECT_EQ(LiesAlles(puffer, true), "\x80\x9A\xA7\xC4\t\r\n");
  puffer.SetUmlaute(true);
  puffer.Rewind();
  EXPECT_EQ(puffer.Position(), 0);
  EXPECT_EQ(LiesAlles(puffer, true), "\xC4\xF6\xDF\xC4\t\r\n");
  puffer.Rewind();
  EXPECT_EQ(LiesAlles(puffer, false), "\x80\x9A\xA7\xC4\t\r\n");
  EXPECT_EQ(puffer.Position(), 7);
  // There is no end marker: reading past the end fails, every time.
  EXPECT_EQ(MessageOf([&] { puffer.LiesByte(); }), "Stream-Lesefehler");
  EXPECT_THROW(puffer.LiesZeichen(), EReadError);
  EXPECT_EQ(puffer.Position(), 7);
}

TEST(TBuffer, WritesLinesWithCrLf) {
  TempDir dir;
  const std::string name = dir / "export.txt";
  {
    TBuffer puffer(name, TBuffer::Mode::Create);
    puffer.SchreibZeile("");
    puffer.SchreibZeile("\xC4x\x80");
    puffer.SetUmlaute(true);
    const std::string text = "\xC4\xFC\x80";
    puffer.SchreibZeile(text);
    EXPECT_EQ(text, "\xC4\xFC\x80");  // the caller's text is never changed
    puffer.SchreibByte(0xC4);         // single bytes are not mapped
    EXPECT_EQ(puffer.Position(), 13);
    EXPECT_EQ(puffer.Size(), 13);
    puffer.Commit();
  }
  EXPECT_EQ(ReadFile(name), "\r\n\xC4x\x80\r\n\x80\x9F\x80\r\n\xC4");
}

TEST(TBuffer, OpenFailuresNameTheFullPathAndTheCause) {
  TempDir dir;
  mkdir((dir / "ordner").c_str(), 0755);
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "fehlt.txt", TBuffer::Mode::Read); }),
            OpenMessage(dir / "fehlt.txt", kNichtGefunden));
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "ordner/../fehlt.txt", TBuffer::Mode::Read); }),
            OpenMessage(dir / "fehlt.txt", kNichtGefunden));
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "ordner", TBuffer::Mode::Read); }),
            OpenMessage(dir / "ordner", kOrdner));
  EXPECT_THROW(TBuffer(dir / "fehlt.txt", TBuffer::Mode::Read), EFOpenError);

  // A relative name is made absolute.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string relativ = MessageOf([] { TBuffer("fehlt.txt", TBuffer::Mode::Read); });
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(relativ, OpenMessage(dir / "fehlt.txt", kNichtGefunden));
}

TEST(TBuffer, CreateFailuresNameTheFullPathAndTheCause) {
  TempDir dir;
  mkdir((dir / "ordner").c_str(), 0755);
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "ordner", TBuffer::Mode::Create); }),
            CreateMessage(dir / "ordner", kOrdner));
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "fehlt/export.txt", TBuffer::Mode::Create); }),
            CreateMessage(dir / "fehlt/export.txt", kNichtGefunden));
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / std::string(300, 'x'), TBuffer::Mode::Create); }),
            CreateMessage(dir / std::string(300, 'x'), "Der Dateiname ist zu lang"));
  EXPECT_THROW(TBuffer(dir / "ordner", TBuffer::Mode::Create), EFCreateError);
  EXPECT_EQ(dir.Listing(), "ordner ");
}

TEST(TBuffer, AFileHeldByAStreamIsRefusedToEveryOtherOpener) {
  TempDir dir;
  const std::string name = dir / "kurse.txt";
  WriteFile(name, "A\r");
  {
    TBuffer halter(name, TBuffer::Mode::Read);
    EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Read); }),
              OpenMessage(name, kInGebrauch));
    EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Create); }),
              CreateMessage(name, kInGebrauch));
    // Another process, like a second window or the command-line converter.
    EXPECT_EQ(InChild([&] { return MessageOf([&] { TBuffer(name, TBuffer::Mode::Read); }); }),
              OpenMessage(name, kInGebrauch));
  }
  {
    TBuffer schreiber(name, TBuffer::Mode::Create);
    EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Read); }),
              OpenMessage(name, kInGebrauch));
  }
  // Released streams hold nothing.
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Read); }), "");
  EXPECT_EQ(ReadFile(name), "A\r");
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

TEST(TBuffer, CreatedFileReplacesTheOldOneOnlyAtCommit) {
  TempDir dir;
  const std::string name = dir / "export.txt";
  WriteFile(name, "alt");
  {
    TBuffer puffer(name, TBuffer::Mode::Create);
    puffer.SchreibZeile("neu");
    EXPECT_EQ(ReadFile(name), "alt");
  }  // released without a commit
  EXPECT_EQ(ReadFile(name), "alt");
  EXPECT_EQ(dir.Listing(), "export.txt ");
  {
    TBuffer puffer(name, TBuffer::Mode::Create);
    puffer.SchreibZeile("neu");
    puffer.Commit();
    EXPECT_EQ(ReadFile(name), "neu\r\n");
  }
  EXPECT_EQ(ReadFile(name), "neu\r\n");
  EXPECT_EQ(dir.Listing(), "export.txt ");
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
