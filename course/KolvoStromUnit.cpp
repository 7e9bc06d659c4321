#include "KolvoStromUnit.h"

#include "KolvoBatchUnit.h"
#include "KolvoKursUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoParserUnit.h"

namespace {

// Hands each course to the writer as soon as the course is complete.
class CourseCollector final : public ImportParser::Events {
 public:
  CourseCollector(CourseBatches& batches, const HinweisEmpfaenger& hints)
      : batches_(batches), hints_(hints) {}

  void CourseOpened() override { ++count_; }
  void CourseComplete(const ImportParser::Course& course) override {
    if (hints_) {
      for (const THinweis& hint : Hinweise(course.texts, course.repeated))
        hints_(course.line, course.key, hint);
    }
    batches_.Put(course.texts, course.repeated);
  }

  std::int64_t Count() const { return count_; }

 private:
  CourseBatches& batches_;
  const HinweisEmpfaenger& hints_;
  std::int64_t count_ = 0;
};

}  // namespace

std::int64_t KurseStroemen(TBuffer& importPuffer, TBuffer& exportPuffer,
                           const HinweisEmpfaenger& hinweise) {
  exportPuffer.SchreibZeile(Kopfzeile);
  CourseBatches batches([&exportPuffer](const TKursTexte& texte, bool mehrfach) {
    char zeile[kZeileMax];
    exportPuffer.SchreibZeile(std::string_view(zeile, ZeileBauen(texte, mehrfach, zeile)));
  });
  CourseCollector sammler(batches, hinweise);
  ImportParser parser(sammler, importPuffer.Name());
  importPuffer.Rewind();
  CheckEncoding(importPuffer, parser);
  const std::int64_t groesse = importPuffer.Size();  // -1: to the end of standard input
  while (groesse < 0 || importPuffer.Position() < groesse) {
    const std::string_view bytes = importPuffer.LiesBytes(
        groesse < 0 ? TBuffer::kBlockSize : groesse - importPuffer.Position());
    if (bytes.empty()) break;
    parser.Feed(bytes, importPuffer.Zeichentabelle());
  }
  parser.Finish(importPuffer.Zeichentabelle());
  batches.Close();
  return sammler.Count();
}
