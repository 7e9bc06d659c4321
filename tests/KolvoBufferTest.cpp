#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "KolvoBufferUnit.h"
#include "KolvoFormatUnit.h"
#include "KolvoTemporaryNameUnit.h"
#include "KolvoWandlerUnit.h"
#include "Messages.h"
#include "TestSupport.h"

namespace {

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
  EXPECT_EQ(MessageOf([&] { puffer.LiesByte(); }), "Stream-Lesefehler beim Lesen von " + dir / "a");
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
  std::filesystem::create_directory(dir / "ordner");
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "fehlt.txt", TBuffer::Mode::Read); }),
            OpenMessage(dir / "fehlt.txt", kNichtGefunden));
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "ordner/../fehlt.txt", TBuffer::Mode::Read); }),
            OpenMessage(dir / "fehlt.txt", kNichtGefunden));
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "ordner", TBuffer::Mode::Read); }),
            OpenMessage(dir / "ordner", kOrdner));
  EXPECT_THROW(TBuffer(dir / "fehlt.txt", TBuffer::Mode::Read), EFOpenError);

  // A relative name is made absolute.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::string relativ = MessageOf([] { TBuffer("fehlt.txt", TBuffer::Mode::Read); });
  std::filesystem::current_path(cwd);
  EXPECT_EQ(relativ, OpenMessage(dir / "fehlt.txt", kNichtGefunden));
}

TEST(TBuffer, CreateFailuresNameTheFullPathAndTheCause) {
  TempDir dir;
  std::filesystem::create_directory(dir / "ordner");
  EXPECT_EQ(MessageOf([&] { TBuffer(dir / "ordner", TBuffer::Mode::Create); }),
            CreateMessage(dir / "ordner", kOrdner));
  const std::string fehlt = (std::filesystem::path(dir / "fehlt") / "export.txt").string();
  EXPECT_EQ(MessageOf([&] { TBuffer(fehlt, TBuffer::Mode::Create); }),
            CreateMessage(fehlt, kOrdnerFehlt));
  EXPECT_THROW(TBuffer(dir / "ordner", TBuffer::Mode::Create), EFCreateError);
  EXPECT_EQ(dir.Listing(), "ordner ");
}

// Readers share a file; a save that would replace it waits for them, and
// nobody reads a file while a save replaces it.
TEST(TBuffer, ReadersShareAFileThatNoWriterMayTouch) {
  TempDir dir;
  const std::string name = dir / "kurse.txt";
  WriteFile(name, "A\r");
  {
    TBuffer halter(name, TBuffer::Mode::Read);
    TBuffer leser(name, TBuffer::Mode::Read);
    EXPECT_EQ(leser.LiesByte(), 'A');
    EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Create); }),
              CreateMessage(name, kInGebrauch));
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

TEST(TBuffer, CreatedFileReplacesTheOldOneOnlyAtCommit) {
  TempDir dir;
  const std::string name = dir / "export.txt";
  WriteFile(name, "alt");
  {
    TBuffer puffer(name, TBuffer::Mode::Create);
    puffer.SchreibZeile("neu");
#ifdef _WIN32
    EXPECT_THROW(ReadFile(name), std::runtime_error);  // held with no sharing at all
#else
    EXPECT_EQ(ReadFile(name), "alt");  // held for this program's openers only
#endif
  }  // released without a commit
  EXPECT_EQ(ReadFile(name), "alt");
  EXPECT_EQ(dir.Listing(), "export.txt ");
  {
    TBuffer puffer(name, TBuffer::Mode::Create);
    puffer.SchreibZeile("neu");
    puffer.Commit();
  }
  EXPECT_EQ(ReadFile(name), "neu\r\n");
  EXPECT_EQ(dir.Listing(), "export.txt ");
}

TEST(TBuffer, AMisusedStreamFailsLoudly) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", "A\r");
  TBuffer lesen(dir / "kurse.txt", TBuffer::Mode::Read);
  EXPECT_THROW(lesen.SchreibByte('x'), std::logic_error);
  EXPECT_THROW(lesen.SchreibZeile("x"), std::logic_error);
  EXPECT_THROW(lesen.Commit(), std::logic_error);
  EXPECT_EQ(lesen.LiesByte(), 'A');  // and the stream is as it was

  TBuffer schreiben(dir / "export.txt", TBuffer::Mode::Create);
  schreiben.SchreibZeile("neu");
  EXPECT_THROW(schreiben.LiesByte(), std::logic_error);
  EXPECT_THROW(schreiben.Rewind(), std::logic_error);
  EXPECT_EQ(schreiben.Position(), 5);
  schreiben.Commit();
  EXPECT_THROW(schreiben.Commit(), std::logic_error);
  EXPECT_EQ(ReadFile(dir / "export.txt"), "neu\r\n");
}

// A save removes what a killed save or a power cut left of its own export: a
// temporary file of that name that nobody holds, that begins as an export
// does and that has not changed for long. A user's file that merely looks
// like one, another export's, one that a save holds, and one written a
// moment ago, which a save on another computer that shares the folder may
// be writing, stay.
TEST(Replacement, OnlyTheExportsOwnLeftoversAreRemoved) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const std::string kopf = std::string(Kopfzeile) + "\r\n";
  // A name so long that its temporary file takes only the front of it.
  const std::string lang(245, 'x');
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {TemporaryName("export.txt", 1), ""},
           {TemporaryName("export.txt", 2), kopf + "halb"},
           {TemporaryName("export.txt", 3), kopf.substr(0, 40)},
           {TemporaryName(lang + ".txt", 4), kopf},
           {TemporaryName("export.txt", 5), "meine Notizen"},
           {TemporaryName("andere.txt", 6), kopf},
           {".notes.kolvo-20241231", ""},
           {".kolvo-abcdefgh", kopf}}) {
    WriteFile(dir / name, bytes);
    std::filesystem::last_write_time(dir / name,
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::seconds(kAbandonedAfterSeconds + 60));
  }
  // Being written elsewhere.
  WriteFile(dir / TemporaryName("export.txt", 7), kopf);
  DateiWandeln(dir / "kurse.txt", dir / "export.txt", /*umlaute=*/true);
  DateiWandeln(dir / "kurse.txt", dir / (lang + ".txt"), /*umlaute=*/true);
  std::vector<std::string> bleiben = {TemporaryName("andere.txt", 6),
                                      TemporaryName("export.txt", 5),
                                      TemporaryName("export.txt", 7),
                                      ".kolvo-abcdefgh",
                                      ".notes.kolvo-20241231",
                                      "export.txt",
                                      "kurse.txt",
                                      lang + ".txt"};
  std::sort(bleiben.begin(), bleiben.end());
  std::string expected;
  for (const std::string& name : bleiben) expected += name + " ";
  EXPECT_EQ(dir.Listing(), expected);
}

#ifdef _WIN32
// Windows names files in UTF-16: a name that is no valid UTF-8 has no such
// name and is refused, not opened under stand-in characters.
TEST(TBuffer, ANameThatIsNoUtf8IsInvalid) {
  TempDir dir;
  const std::string name = dir.path() + "\\kurse\xFF.txt";
  EXPECT_EQ(MessageOf([&] { TBuffer(name, TBuffer::Mode::Create); }),
            CreateMessage(name,
                          "Die Syntax für den Dateinamen, Verzeichnisnamen oder die "
                          "Datenträgerbezeichnung ist falsch"));
  EXPECT_EQ(dir.Listing(), "");
}
#endif

}  // namespace
