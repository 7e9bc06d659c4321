#include "KolvoStepUnit.h"

#include <utility>

#include "KolvoWandlerUnit.h"

namespace {

// Raised by a report of a step that the window has left, to end it there.
struct StepLeft {};

// A replacement whose Replace() passes through a gate.
class GatedOutput final : public OutputFile {
 public:
  GatedOutput(std::unique_ptr<OutputFile> file, RenameGate& gate)
      : file_(std::move(file)), gate_(gate) {}

  FileResult Write(const std::uint8_t* data, std::size_t count) override {
    return file_->Write(data, count);
  }
  FileResult Sync() override { return file_->Sync(); }
  FileResult Replace() override {
    return gate_.Pass([this] { return file_->Replace(); });
  }
  FileResult SyncFolder() override { return file_->SyncFolder(); }
  void Discard() override { file_->Discard(); }

 private:
  std::unique_ptr<OutputFile> file_;
  RenameGate& gate_;
};

// The system's files, with every replacement through the gate.
class GatedFiles final : public FileSystem {
 public:
  explicit GatedFiles(RenameGate& gate) : gate_(gate) {}

  FileResult OpenForReading(const std::string& path, Waiting waiting,
                            std::unique_ptr<InputFile>& file) override {
    return SystemFiles().OpenForReading(path, waiting, file);
  }
  FileResult CreateReplacement(const std::string& path, std::string_view signature, Waiting waiting,
                               std::unique_ptr<OutputFile>& file) override {
    std::unique_ptr<OutputFile> made;
    if (const FileResult error = SystemFiles().CreateReplacement(path, signature, waiting, made))
      return error;
    file = std::make_unique<GatedOutput>(std::move(made), gate_);
    return {};
  }
  FileResult OpenStandardInput(std::unique_ptr<InputFile>& file) override {
    return SystemFiles().OpenStandardInput(file);
  }
  FileResult OpenStandardOutput(std::unique_ptr<OutputFile>& file) override {
    return SystemFiles().OpenStandardOutput(file);
  }
  Sameness SameFile(const GivenFile& first, const GivenFile& second) override {
    return SystemFiles().SameFile(first, second);
  }
  bool IsFolder(const std::string& path) override { return SystemFiles().IsFolder(path); }
  FileResult NameFits(const std::string& path) override { return SystemFiles().NameFits(path); }

 private:
  RenameGate& gate_;
};

}  // namespace

bool RenameGate::Close() {
  const std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
  if (!held.owns_lock()) return false;
  closed_ = true;
  return true;
}

FileResult RenameGate::Pass(const std::function<FileResult()>& replace) {
  const std::lock_guard<std::mutex> held(mutex_);
  if (closed_) return Cause::kCancelled;
  return replace();
}

void StepWorker::Run(const std::shared_ptr<StepJob>& job) {
  job_ = job;
  frame_.Restart();
  try {
    switch (job->kind) {
      case StepJob::Kind::kLesen:
        Lesen();
        break;
      case StepJob::Kind::kWandeln:
        Wandeln();
        break;
      case StepJob::Kind::kSichern:
        Sichern();
        break;
    }
  } catch (const StepLeft&) {
    // Released here, on this thread: a save goes without a trace.
    job->puffer.reset();
  } catch (...) {
    job->failure = std::current_exception();
  }
  // A step that was left keeps no file open that the window no longer knows.
  if (job->left) job->puffer.reset();
  job_.reset();
  job->finished = true;
  emit Finished();
}

void StepWorker::Lesen() {
  StepJob& job = *job_;
  job.puffer.reset();
  job.puffer = std::make_unique<TBuffer>(job.datei, TBuffer::Mode::ReadWithoutWaiting);
  job.puffer->SetUmlaute(job.umlaute);
  job.kilobytes = job.puffer->Size() / 1024;
  emit Opened(job.kilobytes);
  // The window starts the bar at 0 when the file is open.
  job.shownImport = 0;
  job.importKilobytes = -1;  // so that the first report, 0, counts
  KurseEinlesen(*job.puffer, *job.kursListe, *this);
}

void StepWorker::Wandeln() {
  StepJob& job = *job_;
  std::int64_t i = 0;
  for (TKurs& kurs : *job.kursListe) {
    if (i % 10 == 0) {
      Count();
      if (Due(i, job.shownWandel)) emit ConvertProgress(i);
    }
    if (!job.gewandelt) kurs.Wandeln();
    ++i;
  }
  job.puffer.reset();  // closes the import file
}

void StepWorker::Sichern() {
  StepJob& job = *job_;
  job.puffer.reset();
  // Saving over the file the courses came from would destroy it.
  PruefeExportDatei(job.importDatei, job.datei);
  GatedFiles files(job.gate);
  job.puffer = std::make_unique<TBuffer>(job.datei, TBuffer::Mode::CreateWithoutWaiting, files);
  job.exportIndex = 0;
  KurseSchreiben(*job.puffer, *job.kursListe, *this);
  Count();
  job.warnung = job.puffer->Commit();  // only a complete export replaces the file
  job.puffer.reset();
}

void StepWorker::Count() {
  job_->reports.fetch_add(1, std::memory_order_relaxed);
  if (job_->left.load(std::memory_order_relaxed)) throw StepLeft();
}

bool StepWorker::Due(std::int64_t value, std::int64_t& shown) {
  if (value == shown || !frame_.Due()) return false;
  shown = value;
  return true;
}

void StepWorker::ImportFortschritt(std::int64_t position) {
  Count();
  StepJob& job = *job_;
  if (position / 1024 == job.importKilobytes) return;
  job.importKilobytes = position / 1024;
  if (Due(job.importKilobytes, job.shownImport)) emit ImportProgress(job.importKilobytes);
}

void StepWorker::KursAnzahl(std::int64_t anzahl) {
  job_->kursAnzahl = anzahl;
  // Even the clock is read only for every 64th course.
  if (anzahl % 64 == 1 && frame_.Due()) emit CountProgress(anzahl);
}

void StepWorker::ExportFortschritt(std::int64_t index) {
  Count();
  job_->exportIndex = index;
  if (Due(index, job_->shownExport)) emit ExportProgress(index);
}
