#include "KolvoStromUnit.h"

#include "KolvoKursUnit.h"
#include "KolvoParserUnit.h"

namespace {

// Writes each course's line as soon as the course is complete.
class LineWriter final : public ImportParser::Events {
 public:
  explicit LineWriter(TBuffer& exportPuffer) : exportPuffer_(exportPuffer) {}

  void KursGeoeffnet() override { ++anzahl_; }
  void KursMehrfach() override {}
  void KursVollstaendig(const TKursTexte& texte, bool mehrfach) override {
    char zeile[kZeileMax];
    exportPuffer_.SchreibZeile(std::string_view(zeile, ZeileBauen(texte, mehrfach, zeile)));
  }

  std::int64_t Anzahl() const { return anzahl_; }

 private:
  TBuffer& exportPuffer_;
  std::int64_t anzahl_ = 0;
};

}  // namespace

std::int64_t KurseStroemen(TBuffer& importPuffer, TBuffer& exportPuffer) {
  exportPuffer.SchreibZeile(Kopfzeile);
  LineWriter schreiber(exportPuffer);
  ImportParser parser(schreiber, importPuffer.Name());
  importPuffer.Rewind();
  const std::int64_t groesse = importPuffer.Size();  // -1: to the end of standard input
  while (groesse < 0 || importPuffer.Position() < groesse) {
    const std::string_view bytes = importPuffer.LiesBytes(
        groesse < 0 ? TBuffer::kBlockSize : groesse - importPuffer.Position());
    if (bytes.empty()) break;
    parser.Lies(bytes, importPuffer.Zeichentabelle());
  }
  parser.Ende();
  return schreiber.Anzahl();
}
