/*
 * Turns an import into an export while reading it. The parser's events reach the collector, which
 * counts courses, passes on hints and puts the texts into the batches, whose callback builds and
 * writes each line. The heading is written before the batches exist, so it precedes every line.
 */
#include "KolvoStromUnit.h"

#include "KolvoBatchUnit.h"
#include "KolvoKursUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoParserUnit.h"

namespace {

// Hands each course to the writer as soon as the course is complete.
class CourseCollector final : public ImportParser::Events {
 public:
  CourseCollector(CourseBatches& batches, const HinweisEmpfaenger& hinweise)
      : batches_(batches), hinweise_(hinweise) {}

  // Counts openings, so the keys A, A, B, A make three courses: only consecutive records join.
  void KursGeoeffnet() override { ++count_; }
  void KursFertig(const ImportParser::Kurs& kurs) override {
    // Without a receiver the hints are not even computed.
    if (hinweise_) {
      for (const THinweis& hinweis : Hinweise(kurs.Texte, kurs.Mehrfach))
        hinweise_(kurs.ImportZeile, kurs.Schluessel, hinweis);
    }
    batches_.Put(kurs.Texte, kurs.Mehrfach);
  }

  std::int64_t Count() const { return count_; }

 private:
  CourseBatches& batches_;
  const HinweisEmpfaenger& hinweise_;
  std::int64_t count_ = 0;
};

}  // namespace

std::int64_t KurseStroemen(TBuffer& importPuffer, TBuffer& exportPuffer,
                           const HinweisEmpfaenger& hinweise) {
  exportPuffer.SchreibZeile(Kopfzeile);
  CourseBatches batches([&exportPuffer](const TKursTexte& texte, bool mehrfach) {
    char line[kZeileMax];
    exportPuffer.SchreibZeile(std::string_view(line, ZeileBauen(texte, mehrfach, line)));
  });
  CourseCollector collector(batches, hinweise);
  ImportParser parser(collector, importPuffer.Name());
  ReadImport(importPuffer, parser);
  // Courses may still be waiting in the batches when reading ends.
  batches.Close();
  return collector.Count();
}
