#include "KolvoLeserUnit.h"

#include <algorithm>
#include <exception>
#include <new>

#include "KolvoParserUnit.h"

namespace {

// Turns what the parser finds into courses of the list, with their reports.
class ListBuilder final : public ImportParser::Events {
 public:
  ListBuilder(TKursListe& list, ImportReceiver& receiver) : list_(list), receiver_(receiver) {}

  void KursGeoeffnet() override {
    course_ = &list_.emplace_back();
    receiver_.KursAnzahl(static_cast<std::int64_t>(list_.size()));
  }
  void KursFertig(const ImportParser::Kurs& kurs) override {
    course_->SetKurs(kurs.Schluessel, kurs.Texte);
    course_->SetMehrfach(kurs.Mehrfach);
    course_->SetImportZeile(kurs.ImportZeile);
  }

  // Reading stopped half-way: the open course keeps the texts read so far.
  // Called while the failure travels on, so it must not fail itself: with no
  // memory left for the texts, the course keeps none.
  void Abort(ImportParser& parser) noexcept {
    ImportParser::Kurs kurs{};
    if (!parser.Abandon(kurs)) return;
    course_->SetMehrfach(kurs.Mehrfach);
    course_->SetImportZeile(kurs.ImportZeile);
    try {
      course_->SetKurs(kurs.Schluessel, kurs.Texte);
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  TKursListe& list_;
  ImportReceiver& receiver_;
  TKurs* course_ = nullptr;  // the course opened last
};

// Gives the builder the texts read so far when reading ends with a failure.
class AbortGuard {
 public:
  AbortGuard(ListBuilder& builder, ImportParser& parser)
      : builder_(builder), parser_(parser), failures_(std::uncaught_exceptions()) {}
  ~AbortGuard() {
    if (std::uncaught_exceptions() > failures_) builder_.Abort(parser_);
  }
  AbortGuard(const AbortGuard&) = delete;
  AbortGuard& operator=(const AbortGuard&) = delete;

 private:
  ListBuilder& builder_;
  ImportParser& parser_;
  const int failures_;  // failures already travelling when reading began
};

// A parser's events that make nothing, for a reading that only looks.
class NoCourses final : public ImportParser::Events {
 public:
  void KursGeoeffnet() override {}
  void KursFertig(const ImportParser::Kurs&) override {}
};

// Refuses a file whose bytes were judged to be of two encodings before
// anything is made of it: a parser that makes nothing reads it as such a
// file is read, up to where the second encoding shows, and names a line of
// each. Returns where a byte-order mark at its start says otherwise (a UTF-16
// file's bytes may look like anything).
void RefuseIfMixed(TBuffer& puffer) {
  puffer.Rewind();
  NoCourses none;
  ImportParser looking(none, puffer.Name());
  looking.Presume(Utf8Check::Verdict::kMixed);
  const std::int64_t size = puffer.Size();
  while (puffer.Position() < size)
    looking.Feed(puffer.LiesBytes(size - puffer.Position()), kSameBytes);
  looking.Finish(kSameBytes);
}

}  // namespace

void KurseEinlesen(TBuffer& puffer, TKursListe& kursListe, ImportReceiver& empfaenger) {
  puffer.Rewind();
  empfaenger.ImportFortschritt(puffer.Position());
  empfaenger.ImportBeginn();

  ListBuilder builder(kursListe, empfaenger);
  ImportParser parser(builder, puffer.Name());
  // However reading stops half-way, the failure goes on to the caller.
  const AbortGuard guard(builder, parser);
  ReadImport(puffer, parser, &empfaenger);
}

void ReadImport(TBuffer& puffer, ImportParser& parser, ImportReceiver* empfaenger) {
  puffer.Rewind();
  const ImportParser::Table& table = puffer.Zeichentabelle();
  const std::int64_t size = puffer.Size();  // -1: to the end of standard input or a pipe
  if (size >= 0) {
    Utf8Check check;
    // All of it: the lines of a second encoding may stand anywhere.
    while (puffer.Position() < size) check.Feed(puffer.LiesBytes(size - puffer.Position()));
    if (check.Judge() == Utf8Check::Verdict::kMixed) RefuseIfMixed(puffer);
    parser.Presume(check.Judge());
    puffer.Rewind();
  }
  // The position reported next, right before the byte whose number is the
  // next multiple of 100. The bytes are taken in pieces that end there, so
  // that every report comes exactly where a byte-by-byte reader gives it.
  constexpr std::int64_t kReportEvery = 100;
  std::int64_t report = empfaenger != nullptr ? kReportEvery - 1 : -1;
  for (std::int64_t position = 0; size < 0 || position < size;) {
    if (position == report) {
      empfaenger->ImportFortschritt(puffer.Position());
      report += kReportEvery;
    }
    std::int64_t most = size < 0 ? TBuffer::kBlockSize : size - position;
    if (report >= 0) most = std::min(most, report - position);
    const std::string_view bytes = puffer.LiesBytes(most);
    if (bytes.empty()) break;
    parser.Feed(bytes, table);
    position += static_cast<std::int64_t>(bytes.size());
  }
  parser.Finish(table);
}
