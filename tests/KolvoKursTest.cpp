#include <gtest/gtest.h>

#include <algorithm>

#include "KolvoBytesUnit.h"
#include "KolvoHinweisUnit.h"
#include "KolvoKursListeUnit.h"
#include "TestSupport.h"

namespace {

struct Beispiel {
  bool mehrfach;
  std::string stunden, kursZusatz, lehrer, lehrerZusatz, fach, fachZusatz, klasse, klasseZusatz;
  std::string zeile;
};

// Every line ends with the empty Bildungsgang and the two product constants.
const std::string kEnde = ";\"MacQuirma/WinQuirma\";\"3/4-2015\";";

// The worked examples of the export format, one per row, and a few more.
const Beispiel kBeispiele[] = {
    {false, "4", "", "Schm", "", "D", "", "05a", "",  //
     "\"05a\";;;;4,00;\"D\";\"SCHM\";;;;\"0\";" + kEnde},
    {false, "3", "$GK$%27%#14#&", "Schm", "$Brau$", "D", "$ek$", "05a", "$Q1$",
     "\"Q1\";;;\"GK\";3,00;\"EK\";\"BRAU\";27;14;;\"1\";" + kEnde},
    {false, "123", "$LKX$%123%#156#", "M\xFCller", "", "Deutsch", "", "10abc", "",
     "\"10a\";;;\"LK\";12,00;\"DE\";\"M\xFCLL\";12;15;;\"0\";" + kEnde},
    {true, "2", "", "Ab", "", "Mu", "", "5", "",  //
     "\"\";;;;2,00;\"MU\";\"AB\";;;;\"0\";" + kEnde},
    {true, "2", "", "Ab", "", "Mu", "", "Q1", "",  //
     "\"Q\";;;;2,00;\"MU\";\"AB\";;;;\"0\";" + kEnde},
    {true, "2", "", "Ab", "", "Mu", "", "05a", "",  //
     "\"05\";;;;2,00;\"MU\";\"AB\";;;;\"0\";" + kEnde},
    {true, "2", "", "Ab", "", "Mu", "", "EF12", "",  //
     "\"EF\";;;;2,00;\"MU\";\"AB\";;;;\"0\";" + kEnde},
    {true, "2", "", "Ab", "", "Mu", "", "05a", "x$07c$",  //
     "\"07\";;;;2,00;\"MU\";\"AB\";;;;\"0\";" + kEnde},
    {false, "2", "$$%%##", "Schm", "$$", "D", "$$", "05a", "$$",  //
     "\"\";;;\"00\";2,00;\"\";\"\";;;;\"0\";" + kEnde},
    {false, "2", "$G%5#", "Schm", "Brau$", "D", "$e", "05a", "06b$",  //
     "\"05a\";;;;2,00;\"D\";\"SCHM\";;;;\"0\";" + kEnde},
    {false, "1", "&$G$$ZK$%9%", "Wolf", "", "sp", "", "7c", "",  //
     "\"7c\";;;\"0G\";1,00;\"SP\";\"WOLF\";9;;;\"1\";" + kEnde},
    {false, "", "", "", "", "", "", "", "",  //
     "\"\";;;;,00;\"\";\"\";;;;\"0\";" + kEnde},
    {false, "2,5", "$ $", "Schm", "", "D", "", "05a", "",  //
     "\"05a\";;;\"0 \";2,,00;\"D\";\"SCHM\";;;;\"0\";" + kEnde},
    {false, "2", "$  x$", "Schm", "", "D", "", "05a", "",  //
     "\"05a\";;;;2,00;\"D\";\"SCHM\";;;;\"0\";" + kEnde},
    {false, "2", "%$GK$%", "Schm", "", "D", "", "05a", "",  //
     "\"05a\";;;\"GK\";2,00;\"D\";\"SCHM\";$G;;;\"0\";" + kEnde},
    // Beyond the worked examples: values go into the line unescaped; Fach and
    // Lehrer are upper-cased in a to z only, Klasse not at all; the longest
    // line there can be.
    {false, "\"x", "", "", "", "", "", "a;\"", "",  //
     "\"a;\"\";;;;\"x,00;\"\";\"\";;;;\"0\";" + kEnde},
    {false, "", "", "z`\xE4\xDF", "", "a{", "", "ab", "",  //
     "\"ab\";;;;,00;\"A{\";\"Z`\xE4\xDF\";;;;\"0\";" + kEnde},
    {false, "123456", "$ABCD$%1234%#5678#", "abcdefgh", "", "abcdef", "", "abcdef", "",
     "\"abc\";;;\"AB\";12,00;\"AB\";\"ABCD\";12;56;;\"0\";" + kEnde},
};

// A course of `liste` with the example's fields, as the reader stores them.
TKurs& KursAus(TKursListe& liste, const Beispiel& b) {
  TKurs& kurs = liste.emplace_back();
  kurs.SetMehrfach(b.mehrfach);
  kurs.SetStunden(b.stunden);
  kurs.SetKursZusatz(b.kursZusatz);
  kurs.SetLehrer(b.lehrer);
  kurs.SetLehrerZusatz(b.lehrerZusatz);
  kurs.SetFach(b.fach);
  kurs.SetFachZusatz(b.fachZusatz);
  kurs.SetKlasse(b.klasse);
  kurs.SetKlasseZusatz(b.klasseZusatz);
  return kurs;
}

TEST(Wandeln, WorkedExamples) {
  for (std::size_t i = 0; i < std::size(kBeispiele); ++i) {
    SCOPED_TRACE("example " + std::to_string(i + 1));
    TKursListe liste;
    TKurs& kurs = KursAus(liste, kBeispiele[i]);
    EXPECT_EQ(kurs.Zeile(), "");
    kurs.Wandeln();
    EXPECT_EQ(kurs.Zeile(), kBeispiele[i].zeile);
    kurs.Wandeln();  // again: the same line, not the line twice
    EXPECT_EQ(kurs.Zeile(), kBeispiele[i].zeile);
    // Every other field stays as it was.
    const Beispiel& b = kBeispiele[i];
    EXPECT_EQ(kurs.Mehrfach(), b.mehrfach);
    EXPECT_EQ(kurs.Stunden(), b.stunden);
    EXPECT_EQ(kurs.KursZusatz(), b.kursZusatz);
    EXPECT_EQ(kurs.Lehrer(), b.lehrer);
    EXPECT_EQ(kurs.LehrerZusatz(), b.lehrerZusatz);
    EXPECT_EQ(kurs.Fach(), b.fach);
    EXPECT_EQ(kurs.FachZusatz(), b.fachZusatz);
    EXPECT_EQ(kurs.Klasse(), b.klasse);
    EXPECT_EQ(kurs.KlasseZusatz(), b.klasseZusatz);
  }
}

// Each column's value as the table shows it is the value the line holds.
TEST(ExportWert, IsWhatTheLineHolds) {
  for (std::size_t i = 0; i < std::size(kBeispiele); ++i) {
    SCOPED_TRACE("example " + std::to_string(i + 1));
    TKursListe liste;
    TKurs& kurs = KursAus(liste, kBeispiele[i]);
    kurs.Wandeln();
    const TSpalten spalten = SpaltenBilden(kurs.Texte(), kurs.Mehrfach());
    const auto quoted = [&](TSpalteNr s) { return "\"" + ExportWert(spalten, s) + "\";"; };
    const auto bare = [&](TSpalteNr s) { return ExportWert(spalten, s) + ";"; };
    const std::string kursart = ExportWert(spalten, TSpalteNr::Kursart);
    EXPECT_EQ(quoted(TSpalteNr::Klasse) + ";;" +
                  (kursart.empty() ? ";" : quoted(TSpalteNr::Kursart)) + bare(TSpalteNr::WoStd) +
                  quoted(TSpalteNr::Fach) + quoted(TSpalteNr::Lehrer) + bare(TSpalteNr::SchGes) +
                  bare(TSpalteNr::SchWeibl) + ";" + quoted(TSpalteNr::Fremde) + kEnde,
              kurs.Zeile());
  }
}

// Where the line differs from what the import held: the worked examples that
// need a hint get theirs, the others none.
TEST(Hinweise, SayWhereTheLineDiffersFromTheImport) {
  const struct Fall {
    std::size_t beispiel;  // from 1
    std::vector<std::string> hinweise;
  } faelle[] = {
      {1, {}},
      {2, {}},
      {3,
       {"Klasse \u201E10abc\u201C wird zu \u201E10a\u201C: Die Spalte nimmt 3 Zeichen.",
        "Kursart \u201ELKX\u201C wird zu \u201ELK\u201C: Die Spalte nimmt 2 Zeichen.",
        "WoStd \u201E123\u201C wird zu \u201E12,00\u201C: Keine ganze Zahl mit höchstens zwei "
        "Ziffern.",
        "Fach \u201EDeutsch\u201C wird zu \u201EDE\u201C: Die Spalte nimmt 2 Zeichen.",
        "Lehrer \u201EMüller\u201C wird zu \u201EMüLL\u201C: Die Spalte nimmt 4 Zeichen.",
        "SchGes \u201E123\u201C wird zu \u201E12\u201C: Keine ganze Zahl mit höchstens zwei "
        "Ziffern.",
        "SchWeibl \u201E156\u201C wird zu \u201E15\u201C: Keine ganze Zahl mit höchstens zwei "
        "Ziffern."}},
      {4,
       {"Klasse \u201E5\u201C bleibt leer: Ein Kurs aus mehreren Zeilen verliert das letzte "
        "Zeichen der Klasse."}},
      {7,
       {"Klasse \u201EEF12\u201C wird zu \u201EEF\u201C: Die Spalte nimmt 3 Zeichen, und ein "
        "Kurs aus mehreren Zeilen verliert das letzte."}},
      {9, {"Fach fehlt: Die Spalte bleibt leer.", "Lehrer fehlt: Die Spalte bleibt leer."}},
      {10, {}},
      {11, {}},
      {12,
       {"WoStd fehlt: Die Kursdatei erhält \u201E,00\u201C.", "Fach fehlt: Die Spalte bleibt leer.",
        "Lehrer fehlt: Die Spalte bleibt leer."}},
      {13,
       {"WoStd \u201E2,5\u201C wird zu \u201E2,,00\u201C: Keine ganze Zahl mit höchstens zwei "
        "Ziffern."}},
      // The Kursart is cut to the two blanks that mean none.
      {14, {"Kursart \u201E  x\u201C bleibt leer: Die Spalte nimmt 2 Zeichen."}},
      {15,
       {"SchGes \u201E$GK$\u201C wird zu \u201E$G\u201C: Keine ganze Zahl mit höchstens zwei "
        "Ziffern."}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE("example " + std::to_string(fall.beispiel));
    TKursListe liste;
    TKurs& kurs = KursAus(liste, kBeispiele[fall.beispiel - 1]);
    std::vector<std::string> texte;
    std::uint8_t spalten = 0;
    for (const THinweis& h : Hinweise(kurs.Texte(), kurs.Mehrfach())) {
      texte.push_back(h.Text);
      spalten |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(h.Spalte));
    }
    EXPECT_EQ(texte, fall.hinweise);
    EXPECT_EQ(HinweisSpalten(kurs.Texte(), kurs.Mehrfach()), spalten);
    // A hint never changes the line.
    kurs.Wandeln();
    EXPECT_EQ(kurs.Zeile(), kBeispiele[fall.beispiel - 1].zeile);
  }
}

// A value that holds a double quote or a ";" stands so in the line, as the
// format writes every value; a reader of semicolon-separated files may then
// split the line elsewhere than into its 14 columns, and a hint says so. Only
// what the line holds counts: a quote that the cut drops is none.
TEST(Hinweise, SayWhereAValueHoldsASeparator) {
  const std::string getrennt =
      " so in der Kursdatei; ein Programm, das sie liest, teilt die Zeile dann womöglich "
      "falsch in Spalten.";
  const struct Fall {
    TKursTexte texte;  // Stunden, KursZusatz, Lehrer, LehrerZusatz, Fach, FachZusatz, ...
    std::vector<std::string> hinweise;
  } faelle[] = {
      {{"2", "", "Sc\"h", "", "D", "", "05a", ""},
       {"Lehrer \u201ESC\"H\u201C: Das Anführungszeichen steht" + getrennt}},
      {{"2;", "", "Schm", "", "D", "", "05a", ""},
       {"WoStd \u201E2;\u201C wird zu \u201E2;,00\u201C: Keine ganze Zahl mit höchstens zwei "
        "Ziffern. Das Semikolon steht" +
        getrennt}},
      {{"2", "", "Schmidt\"", "", "D", "", "05a", ""},
       {"Lehrer \u201ESchmidt\"\u201C wird zu \u201ESCHM\u201C: Die Spalte nimmt 4 Zeichen."}},
      {{"2", "", "Schm", "", "D", "$\"$", "\";", ""},
       {"Klasse \u201E\";\u201C: Anführungszeichen und Semikolon stehen" + getrennt,
        "Fach \u201E\"\u201C: Das Anführungszeichen steht" + getrennt}},
      // A value that the line holds as it is is named once.
      {{"2", "%;%", "Schm", "", "D", "", "05a", ""},
       {"SchGes \u201E;\u201C: Keine ganze Zahl mit höchstens zwei Ziffern. Das Semikolon "
        "steht" +
        getrennt}},
      {{"2", "%2\"%", "Schm", "", "D", "", "05a", ""},
       {"SchGes \u201E2\"\u201C: Keine ganze Zahl mit höchstens zwei Ziffern. Das "
        "Anführungszeichen steht" +
        getrennt}},
  };
  for (const auto& fall : faelle) {
    std::vector<std::string> texte;
    std::uint8_t spalten = 0;
    for (const THinweis& h : Hinweise(fall.texte, /*mehrfach=*/false)) {
      texte.push_back(h.Text);
      spalten |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(h.Spalte));
    }
    EXPECT_EQ(texte, fall.hinweise);
    EXPECT_EQ(HinweisSpalten(fall.texte, /*mehrfach=*/false), spalten);
  }
}

// The one rule by which names and values show in a line for a terminal:
// control characters escaped, every other byte as it is.
TEST(Printable, EscapesControlCharactersOnly) {
  const struct Fall {
    std::string text, gezeigt;
  } faelle[] = {
      {"", ""},
      {"kurse.txt", "kurse.txt"},
      {"zwei\nZeilen", "zwei\\nZeilen"},
      {"CR\rund\tTab", "CR\\rund\\tTab"},
      {"\x1B[2J\x1B]0;Titel\x07", "\\x1B[2J\\x1B]0;Titel\\x07"},
      {Bytes("\0\x01\x1F\x7F"), "\\x00\\x01\\x1F\\x7F"},
      // The first and last bytes that stay: the blank, the tilde, and
      // beyond ASCII UTF-8 as any other byte.
      {" ~\\", " ~\\"},
      {"M\xC3\xBCller \xE2\x80\x9E\x80\xFF", "M\xC3\xBCller \xE2\x80\x9E\x80\xFF"},
  };
  for (const auto& fall : faelle) EXPECT_EQ(Printable(fall.text), fall.gezeigt) << fall.gezeigt;
}

// A hint is a line for a terminal: the control characters of the values that
// it quotes, and of the course's key, show escaped as a file's name does, so
// that an ESC in a teacher's name steers no terminal and a hint stays one
// line.
TEST(Hinweise, QuoteControlCharactersEscaped) {
  const struct Fall {
    TKursTexte texte;  // Stunden, KursZusatz, Lehrer, LehrerZusatz, Fach, FachZusatz, ...
    std::string hinweis;
  } faelle[] = {
      {{"2", "", "Sch\x1B[2J", "", "D", "", "05a", ""},
       "Lehrer \u201ESch\\x1B[2J\u201C wird zu \u201ESCH\\x1B\u201C: Die Spalte nimmt 4 "
       "Zeichen."},
      {{"2", "", "Schm", "", "D\x07x", "", "05a", ""},
       "Fach \u201ED\\x07x\u201C wird zu \u201ED\\x07\u201C: Die Spalte nimmt 2 Zeichen."},
      {{"2", "", "Schm", "", "D", "", "05\na", ""},
       "Klasse \u201E05\\na\u201C wird zu \u201E05\\n\u201C: Die Spalte nimmt 3 Zeichen."},
      {{"2\x7F", "", "Schm", "", "D", "", "05a", ""},
       "WoStd \u201E2\\x7F\u201C wird zu \u201E2\\x7F,00\u201C: Keine ganze Zahl mit "
       "höchstens zwei Ziffern."},
  };
  for (const auto& fall : faelle) {
    const std::vector<THinweis> hinweise = Hinweise(fall.texte, /*mehrfach=*/false);
    ASSERT_EQ(hinweise.size(), 1u);
    EXPECT_EQ(hinweise[0].Text, fall.hinweis);
    EXPECT_EQ(HinweisMitOrt(3, "K\x1B", hinweise[0]),
              "Hinweis: Zeile 3, Kurs \u201EK\\x1B\u201C: " + fall.hinweis);
  }
}

TEST(TKurs, TextsAreStoredIndependentlyInAnyOrder) {
  TKursListe liste;
  TKurs& kurs = liste.emplace_back();
  kurs.SetKlasseZusatz("zehn");
  kurs.SetStunden("drei");
  kurs.SetFach("sieben");
  kurs.SetStunden("");  // shrinks the first text under the others
  kurs.SetLehrer(Bytes("f\0nf"));
  kurs.SetFach("7");
  EXPECT_EQ(kurs.Stunden(), "");
  EXPECT_EQ(kurs.KursZusatz(), "");
  EXPECT_EQ(kurs.Lehrer(), std::string_view("f\0nf", 4));
  EXPECT_EQ(kurs.LehrerZusatz(), "");
  EXPECT_EQ(kurs.Fach(), "7");
  EXPECT_EQ(kurs.FachZusatz(), "");
  EXPECT_EQ(kurs.Klasse(), "");
  EXPECT_EQ(kurs.KlasseZusatz(), "zehn");
  EXPECT_FALSE(kurs.Mehrfach());
}

TEST(TKurs, ATextStaysValidWhileOtherFieldsAreSet) {
  TKursListe liste;
  TKurs& kurs = liste.emplace_back();
  kurs.SetStunden("drei");
  const std::string_view stunden = kurs.Stunden();
  kurs.SetFach("sieben");
  kurs.SetKlasseZusatz(std::string(5000, 'z'));
  kurs.SetKursZusatz("$GK$");
  kurs.Wandeln();
  const std::string_view zeile = kurs.Zeile();
  kurs.SetLehrer("Schm");
  EXPECT_EQ(stunden, "drei");
  EXPECT_EQ(zeile, "\"\";;;\"GK\";dr,00;\"SI\";\"\";;;;\"0\";" + kEnde);
  EXPECT_EQ(kurs.KlasseZusatz().size(), 5000u);
}

// A list handed over (as the window takes a new list for every file) hands its
// courses over with their texts and lines; the list moved from is empty.
TEST(TKursListe, MovingHandsTheCoursesOver) {
  TKursListe neu;
  {
    TKursListe liste(2);
    liste[1].SetFach("D");
    liste[1].SetMehrfach(true);
    liste[1].Wandeln();
    neu = std::move(liste);
    EXPECT_TRUE(liste.empty());
  }
  ASSERT_EQ(neu.size(), 2u);
  EXPECT_EQ(neu[1].Fach(), "D");
  EXPECT_TRUE(neu[1].Mehrfach());
  EXPECT_EQ(neu[1].Zeile(), "\"\";;;;,00;\"D\";\"\";;;;\"0\";" + kEnde);
}

TEST(TextOperations, Markiert) {
  struct Fall {
    std::string text, vorgabe;
    char marker;
    std::string ergebnis;
  } faelle[] = {
      {"", "def", '$', "def"}, {"$a", "def", '$', "def"},    {"x$ab$y", "def", '$', "ab"},
      {"$$", "def", '$', ""},  {"$a$b$c$", "def", '$', "a"}, {"%$G$%", "", '%', "$G$"},
      {"#1#2#", "", '#', "1"}, {"a$b", "", '$', ""},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(Markiert(f.text, f.vorgabe, f.marker), f.ergebnis) << f.text;
}

TEST(Kopfzeile, IsTheFourteenQuotedNames) {
  const char* namen[] = {"Klasse", "TKM",          "Jahrg",       "Kursart",       "WoStd",
                         "Fach",   "Lehrer",       "SchGes",      "SchWeibl",      "Usprache",
                         "Fremde", "Bildungsgang", "Produktname", "Produktversion"};
  std::string erwartet;
  for (const char* name : namen)
    erwartet += std::string(erwartet.empty() ? "" : ";") + '"' + name + '"';
  EXPECT_EQ(Kopfzeile, erwartet);
}

}  // namespace

// The guide tells a school office how many characters each column takes and
// what a missing WoStd becomes; it says what the format's table says.
TEST(Kopfzeile, TheGuideSaysWhatTheFormatSays) {
  std::string hilfe = ReadFile(std::string(KOLVO_SOURCE_DIR) + "/window/hilfe.html");
  std::replace(hilfe.begin(), hilfe.end(), '\n', ' ');
  std::string breiten;
  for (const TSpaltenFormat& spalte : kSpalten) {
    if (spalte.Laenge == 0) continue;
    breiten += std::string(breiten.empty() ? "" : ", ") + std::string(spalte.Name) + " " +
               std::to_string(spalte.Laenge);
  }
  EXPECT_NE(
      hilfe.find("Jede Spalte nimmt nur so viele Zeichen, der Rest fällt weg: " + breiten + "."),
      std::string::npos)
      << breiten;
  EXPECT_NE(hilfe.find("WoStd fehlt: Die Kursdatei erhält \u201E" +
                       std::string(Format(TSpalteNr::WoStd).Anhang) + "\u201C."),
            std::string::npos);
}
