// What only a POSIX system shows: other processes, permissions, owners,
// links, file-size limits and devices.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "KolvoBufferUnit.h"
#include "Messages.h"
#include "TestSupport.h"

namespace {

// Every error that a file call can return has German words of its own; one
// the program does not know still says in German that something failed.
TEST(CauseText, EveryCodeOfAFileCallIsGerman) {
  for (const int code :
       {EPERM,      ENOENT,  EINTR,        EIO,       ENXIO,    EBADF,      EAGAIN,    ENOMEM,
        EACCES,     EBUSY,   EEXIST,       EXDEV,     ENODEV,   ENOTDIR,    EISDIR,    EINVAL,
        ENFILE,     EMFILE,  ENOTTY,       ETXTBSY,   EFBIG,    ENOSPC,     ESPIPE,    EROFS,
        EMLINK,     EPIPE,   ENAMETOOLONG, ENOLCK,    ENOSYS,   ENOTEMPTY,  ELOOP,     EOVERFLOW,
        EOPNOTSUPP, EDQUOT,  ESTALE,       ETIMEDOUT, ENOTCONN, ECONNRESET, EREMOTEIO, ENOMEDIUM,
        EILSEQ,     EUCLEAN, ECANCELED,    ENOKEY}) {
    EXPECT_EQ(CauseText(FileResult::System(code)).find("unbekannt"), std::string::npos)
        << strerror(code);
  }
  EXPECT_EQ(CauseText(FileResult::System(4711)),
            "Das System meldet einen unbekannten Fehler (Nummer 4711)");
}

// On a file system that tells the cases apart, names that differ only in
// case are two files, and the export may be the other one.
TEST(SameFile, TwoSpellingsOnAFileSystemThatTellsCasesApartAreTwoFiles) {
  TempDir dir;
  WriteFile(dir / "Kurse.txt", "a");
  EXPECT_EQ(SystemFiles().SameFile(dir / "Kurse.txt", dir / "KURSE.TXT"),
            Sameness::kTwoFiles);  // no such file
  WriteFile(dir / "KURSE.TXT", "b");
  EXPECT_EQ(SystemFiles().SameFile(dir / "Kurse.txt", dir / "KURSE.TXT"), Sameness::kTwoFiles);
  EXPECT_EQ(SystemFiles().SameFile(dir / "Kurse.txt", dir / "./Kurse.txt"), Sameness::kOneFile);
}

TEST(TBuffer, ANameTooLongIsRefused) {
  TempDir dir;
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / std::string(300, 'x'), TBuffer::Mode::Create); }),
            CreateMessage(dir / std::string(300, 'x'), "Der Dateiname ist zu lang"));
}

// Another process that reads the file shares it; one that would replace it
// is kept out while it is read.
TEST(TBuffer, AnotherProcessReadingTheFileSharesIt) {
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
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Read); }), "");
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Create); }),
            CreateMessage(name, kInGebrauch));
  (void)!write(fertig[1], &c, 1);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Read); }), "");
  for (int fd : {bereit[0], bereit[1], fertig[0], fertig[1]}) close(fd);
}

TEST(TBuffer, TooManyOpenFilesNamesTheCause) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", "A\r");
  const std::string meldungen = InChild([&] {
    // A sanitizer checks a call the first time with a descriptor of its own,
    // so the calls are made once while there is room.
    TBuffer(dir / "kurse.txt", TBuffer::Mode::Read);
    MessageOf([&] { TBuffer(dir / "fehlt/export.txt", TBuffer::Mode::Create); });
    // Room for exactly one more open file: the stream's folder, not its file.
    const int frei = dup(0);
    close(frei);
    const rlimit grenze{static_cast<rlim_t>(frei + 1), static_cast<rlim_t>(frei + 1)};
    setrlimit(RLIMIT_NOFILE, &grenze);
    return MessageOf([&] { TBuffer(dir / "export.txt", TBuffer::Mode::Create); });
  });
  EXPECT_EQ(meldungen,
            CreateMessage(dir / "export.txt",
                          "Das System kann die Datei nicht öffnen, da zu viele Dateien geöffnet "
                          "sind"));
  EXPECT_EQ(dir.Listing(), "kurse.txt ");
}

// A file that the user may not write is refused; one of the user's own that
// its mode protects from writing is called write-protected, which the user
// can undo.
TEST(TBuffer, PermissionsAreRespected) {
  TempDir dir;
  dir.OpenToEveryone();  // a part of the test runs as "nobody"
  const bool root = geteuid() == 0;
  mkdir((dir / "gesperrt").c_str(), 0555);
  WriteFile(dir / "unlesbar.txt", "A\r");
  chmod((dir / "unlesbar.txt").c_str(), 0200);
  // Another user's, where the test runs as root.
  WriteFile(dir / "schreibgeschuetzt.txt", "alt");
  chmod((dir / "schreibgeschuetzt.txt").c_str(), 0444);
  // The user's own.
  WriteFile(dir / "eigene.txt", "alt");
  chmod((dir / "eigene.txt").c_str(), 0444);
  if (root) {
    ASSERT_EQ(chown((dir / "eigene.txt").c_str(), 65534, 65534), 0);
  }

  const auto meldungen = InChild(
      [&] {
        return MessageOf([&] { TBuffer(dir / "unlesbar.txt", TBuffer::Mode::Read); }) + "\n" +
               MessageOf([&] { TBuffer(dir / "gesperrt/export.txt", TBuffer::Mode::Create); }) +
               "\n" +
               MessageOf([&] { TBuffer(dir / "schreibgeschuetzt.txt", TBuffer::Mode::Create); }) +
               "\n" + MessageOf([&] { TBuffer(dir / "eigene.txt", TBuffer::Mode::Create); });
      },
      /*unprivileged=*/true);
  EXPECT_EQ(meldungen, OpenMessage(dir / "unlesbar.txt", kVerweigert) + "\n" +
                           CreateMessage(dir / "gesperrt/export.txt", kVerweigert) + "\n" +
                           CreateMessage(dir / "schreibgeschuetzt.txt",
                                         root ? kVerweigert : kSchreibgeschuetzt) +
                           "\n" + CreateMessage(dir / "eigene.txt", kSchreibgeschuetzt));
  EXPECT_EQ(ReadFile(dir / "schreibgeschuetzt.txt"), "alt");
  EXPECT_EQ(ReadFile(dir / "eigene.txt"), "alt");
  EXPECT_EQ(dir.Listing(), "eigene.txt gesperrt schreibgeschuetzt.txt unlesbar.txt ");
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(TBuffer, ReplacingKeepsPermissionsOwnerAttributesAndLinks) {
  TempDir dir;
  const std::string alt = dir / "alt.txt";
  WriteFile(alt, "alt");
  const bool root = geteuid() == 0;
  // Giving the file away clears setgid; the replacement must set it again.
  const mode_t modus = root ? 02640 : 0640;
  if (root) {
    ASSERT_EQ(chown(alt.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(alt.c_str(), modus), 0);
  const bool attribute = setxattr(alt.c_str(), "user.kolvo", "wert", 4, 0) == 0;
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

  EXPECT_EQ(ReadFile(alt), "alt.txt\r\n");
  EXPECT_EQ(ModeOf(alt), modus);
  struct stat info;
  ASSERT_EQ(stat(alt.c_str(), &info), 0);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
  if (attribute) {
    char wert[16] = {};
    EXPECT_EQ(getxattr(alt.c_str(), "user.kolvo", wert, sizeof wert), 4);
    EXPECT_STREQ(wert, "wert");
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

// A folder in `dir` that every user may write to and whose names only their
// owners may remove, as /tmp is.
std::string SharedFolder(const TempDir& dir) {
  const std::string geteilt = dir / "geteilt";
  EXPECT_EQ(mkdir(geteilt.c_str(), 0777), 0);
  EXPECT_EQ(chmod(geteilt.c_str(), 01777), 0);
  return geteilt;
}

// In a folder that every user shares (like /tmp), another user's link at the
// export name is not followed, as the system itself would not; and swapping
// the name between a file and such a link while saving never reaches the
// file the link names.
TEST(TBuffer, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "nur als root";
  TempDir dir;
  const std::string geteilt = SharedFolder(dir);
  const std::string opfer = dir / "opfer.txt";
  WriteFile(opfer, "geheim");
  chmod(opfer.c_str(), 0600);
  const std::string name = geteilt + "/export.txt";
  const std::string fremd = geteilt + "/fremd";
  ASSERT_EQ(symlink(opfer.c_str(), fremd.c_str()), 0);
  ASSERT_EQ(lchown(fremd.c_str(), 65534, 65534), 0);
  ASSERT_EQ(rename(fremd.c_str(), name.c_str()), 0);
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Create); }),
            CreateMessage(name, kVerweigert));

  // Another process swaps the name between a file and the link, again and
  // again, as long as the test lives.
  const pid_t test = getpid();
  const pid_t tauscher = fork();
  if (tauscher == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(0);  // the test ended before the line above
    for (int i = 0;; ++i) {
      const std::string neu = geteilt + "/neu" + std::to_string(i % 2);
      if (i % 2 == 0) {
        if (symlink(opfer.c_str(), neu.c_str()) == 0) (void)!lchown(neu.c_str(), 65534, 65534);
      } else {
        WriteFile(neu, "datei");
      }
      (void)!rename(neu.c_str(), name.c_str());
    }
  }
  // Until both a save and a refusal have happened a few times, or long enough.
  int gesichert = 0, verweigert = 0;
  for (int i = 0; i < 20000 && (gesichert < 10 || verweigert < 10); ++i) {
    try {
      TBuffer puffer(name, TBuffer::Mode::Create);
      puffer.SchreibZeile("neu");
      puffer.Commit();
      ++gesichert;
    } catch (const EStreamError&) {
      ++verweigert;
    }
  }
  kill(tauscher, SIGKILL);
  waitpid(tauscher, nullptr, 0);
  // The race did happen: the name was a file at one save and a link at another.
  EXPECT_GT(gesichert, 0);
  EXPECT_GT(verweigert, 0);
  EXPECT_EQ(ReadFile(opfer), "geheim");
}

// Every name of the export's path falls under that rule, a folder's as the
// last one's; and another user's pipe or file at the export's name in such a
// folder is refused, as the system refuses it to a program that creates files
// there. What belongs to this user or to the folder's owner is used.
TEST(TBuffer, ASharedFolderSetsNoTrapAnywhereOnThePath) {
  if (geteuid() != 0) GTEST_SKIP() << "nur als root";
  TempDir dir;
  const std::string geteilt = SharedFolder(dir);
  const std::string privat = dir / "privat";
  ASSERT_EQ(mkdir(privat.c_str(), 0700), 0);
  const std::string geheim = privat + "/export.txt";
  WriteFile(geheim, "GEHEIM");
  const auto vonNobody = [](const std::string& name) {
    EXPECT_EQ(lchown(name.c_str(), 65534, 65534), 0);
  };
  const struct Fall {
    const char* was;
    std::function<void()> lege;
    std::string ziel;
    bool erlaubt;
  } faelle[] = {
      {"another user's link as a folder",
       [&] {
         ASSERT_EQ(symlink("../privat", (geteilt + "/ordner").c_str()), 0);
         vonNobody(geteilt + "/ordner");
       },
       geteilt + "/ordner/export.txt", false},
      {"another user's link as a folder, deeper in the path",
       [&] {
         ASSERT_EQ(symlink("..", (geteilt + "/oben").c_str()), 0);
         vonNobody(geteilt + "/oben");
       },
       geteilt + "/oben/privat/export.txt", false},
      {"another user's pipe with a reader",
       [&] {
         ASSERT_EQ(mkfifo((geteilt + "/rohr").c_str(), 0666), 0);
         vonNobody(geteilt + "/rohr");
       },
       geteilt + "/rohr", false},
      {"another user's file open to all",
       [&] {
         WriteFile(geteilt + "/fremd.txt", "fremd");
         chmod((geteilt + "/fremd.txt").c_str(), 0666);
         vonNobody(geteilt + "/fremd.txt");
       },
       geteilt + "/fremd.txt", false},
      {"this user's own link as a folder",
       [&] { ASSERT_EQ(symlink("../privat", (geteilt + "/eigen").c_str()), 0); },
       geteilt + "/eigen/export.txt", true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    fall.lege();
    // A reader on every pipe, so that only the rule can refuse it.
    const int rohr = open((geteilt + "/rohr").c_str(), O_RDONLY | O_NONBLOCK);
    const std::string meldung = MessageOf([&] {
      TBuffer puffer(fall.ziel, TBuffer::Mode::Create);
      puffer.SchreibZeile("neu");
      puffer.Commit();
    });
    if (rohr >= 0) close(rohr);
    if (fall.erlaubt) {
      EXPECT_EQ(meldung, "");
      EXPECT_EQ(ReadFile(geheim), "neu\r\n");
    } else {
      EXPECT_EQ(meldung, CreateMessage(fall.ziel, kVerweigert));
      EXPECT_EQ(ReadFile(geheim), "GEHEIM");
    }
  }
  struct stat fremd;
  ASSERT_EQ(stat((geteilt + "/fremd.txt").c_str(), &fremd), 0);
  EXPECT_EQ(ReadFile(geteilt + "/fremd.txt"), "fremd");
  EXPECT_EQ(fremd.st_uid, 65534u);

  // A link of the folder's owner is followed too.
  ASSERT_EQ(chown(geteilt.c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink("../privat", (geteilt + "/besitzer").c_str()), 0);
  vonNobody(geteilt + "/besitzer");
  EXPECT_EQ(MessageOf([&] {
              TBuffer puffer(geteilt + "/besitzer/export.txt", TBuffer::Mode::Create);
              puffer.SchreibZeile("vom Besitzer");
              puffer.Commit();
            }),
            "");
  EXPECT_EQ(ReadFile(geheim), "vom Besitzer\r\n");
}

// A hand-in folder may be written and searched but not read: a save into it
// works, new or replacing an earlier one, and leaves no temporary file.
TEST(TBuffer, AHandInFolderTakesASave) {
  for (const mode_t modus : {0333, 01333}) {
    SCOPED_TRACE(modus);
    TempDir dir;
    dir.OpenToEveryone();  // a part of the test runs as "nobody"
    const std::string abgabe = dir / "abgabe";
    ASSERT_EQ(mkdir(abgabe.c_str(), 0777), 0);
    ASSERT_EQ(chmod(abgabe.c_str(), modus), 0);
    const auto sichere = [&](const std::string& zeile) {
      return MessageOf([&] {
        TBuffer puffer(abgabe + "/export.txt", TBuffer::Mode::Create);
        puffer.SchreibZeile(zeile);
        puffer.Commit();
      });
    };
    EXPECT_EQ(InChild(
                  [&] {
                    const std::string neu = sichere("neu");
                    return neu + "|" + sichere("ersetzt");
                  },
                  /*unprivileged=*/true),
              "|");
    ASSERT_EQ(chmod(abgabe.c_str(), 0777), 0);
    EXPECT_EQ(ReadFile(abgabe + "/export.txt"), "ersetzt\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(abgabe),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(TBuffer, ARenameThatTheFolderRefusesNamesTheCause) {
  if (geteuid() != 0) GTEST_SKIP() << "nur als root";
  TempDir dir;
  dir.OpenToEveryone();  // a part of the test runs as "nobody"
  const std::string geteilt = SharedFolder(dir);
  const std::string name = geteilt + "/export.txt";
  WriteFile(name, "alt");
  chmod(name.c_str(), 0666);
  // The export belongs to root; "nobody" may write it but, in a folder with
  // the sticky bit, not put another file in its place.
  const auto meldung = InChild(
      [&] {
        return MessageOf([&] {
          TBuffer puffer(name, TBuffer::Mode::Create);
          puffer.SchreibZeile("neu");
          puffer.Commit();
        });
      },
      /*unprivileged=*/true);
  EXPECT_EQ(meldung, ReplaceMessage(dir / "geteilt/export.txt", kVerweigert));
  EXPECT_EQ(ReadFile(name), "alt");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(geteilt),
                          std::filesystem::directory_iterator()),
            1);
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
  EXPECT_EQ(ergebnis, WriteMessage(name, "Die Datei ist zu groß") +
                          " nach 262144: export.txt Stream-Schreibfehler beim Schreiben von " +
                          name);
  EXPECT_EQ(ReadFile(name), "alt");
  EXPECT_EQ(dir.Listing(), "export.txt ");
}

TEST(TBuffer, APipeIsReadToItsEndAndWrittenInPlace) {
  TempDir dir;
  const std::string rohr = dir / "rohr";
  ASSERT_EQ(mkfifo(rohr.c_str(), 0600), 0);

  // Read like standard input: its size unknown, its bytes to their end, even
  // when its writer comes only after the stream has opened it.
  const std::string bytes = "A\t\t1\rB\t\t2\r";
  std::thread schreiber([&] {
    const int fd = open(rohr.c_str(), O_WRONLY);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  });
  {
    TBuffer puffer(rohr, TBuffer::Mode::Read);
    EXPECT_EQ(puffer.Size(), -1);
    std::string gelesen;
    for (std::string_view stueck; !(stueck = puffer.LiesBytes(3)).empty();) gelesen += stueck;
    EXPECT_EQ(gelesen, bytes);
  }
  schreiber.join();

  // A reader at the other end, ready before the stream opens its end.
  std::promise<void> bereit;
  std::promise<void> offen;
  std::string empfangen;
  std::thread leser([&] {
    const int fd = open(rohr.c_str(), O_RDONLY | O_NONBLOCK);
    bereit.set_value();
    offen.get_future().wait();
    fcntl(fd, F_SETFL, 0);
    char chunk[256];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) empfangen.append(chunk, got);
    close(fd);
  });
  bereit.get_future().wait();
  {
    TBuffer puffer(rohr, TBuffer::Mode::Create);
    offen.set_value();
    puffer.SchreibZeile("x");
    EXPECT_NO_THROW(puffer.Commit());
  }
  leser.join();
  EXPECT_EQ(empfangen, "x\r\n");
  EXPECT_EQ(dir.Listing(), "rohr ");
}

}  // namespace
