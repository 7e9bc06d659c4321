#include "KolvoStromUnit.h"

#include "KolvoBatchUnit.h"
#include "KolvoKursUnit.h"
#include "KolvoParserUnit.h"

namespace {

// Hands each course to the writer as soon as the course is complete.
class CourseCollector final : public ImportParser::Events {
 public:
  explicit CourseCollector(CourseBatches& batches) : batches_(batches) {}

  void KursGeoeffnet() override { ++anzahl_; }
  void KursMehrfach() override {}
  void KursVollstaendig(const TKursTexte& texte, bool mehrfach) override {
    batches_.Put(texte, mehrfach);
  }

  std::int64_t Anzahl() const { return anzahl_; }

 private:
  CourseBatches& batches_;
  std::int64_t anzahl_ = 0;
};

}  // namespace

std::int64_t KurseStroemen(TBuffer& importPuffer, TBuffer& exportPuffer) {
  exportPuffer.SchreibZeile(Kopfzeile);
  CourseBatches batches([&exportPuffer](const TKursTexte& texte, bool mehrfach) {
    char zeile[kZeileMax];
    exportPuffer.SchreibZeile(std::string_view(zeile, ZeileBauen(texte, mehrfach, zeile)));
  });
  CourseCollector sammler(batches);
  ImportParser parser(sammler, importPuffer.Name());
  importPuffer.Rewind();
  const std::int64_t groesse = importPuffer.Size();  // -1: to the end of standard input
  while (groesse < 0 || importPuffer.Position() < groesse) {
    const std::string_view bytes = importPuffer.LiesBytes(
        groesse < 0 ? TBuffer::kBlockSize : groesse - importPuffer.Position());
    if (bytes.empty()) break;
    parser.Lies(bytes, importPuffer.Zeichentabelle());
  }
  parser.Ende();
  batches.Close();
  return sammler.Anzahl();
}
