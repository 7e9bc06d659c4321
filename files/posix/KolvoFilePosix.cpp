// The file layer on POSIX systems: the file system that the program's streams
// use, and the system's error codes mapped onto the program's causes. Each
// role has a unit of its own: KolvoPosixImportUnit (import files),
// KolvoPosixReplacementUnit (the safe save), KolvoPosixStreamUnit (pipes and
// devices in place), KolvoPosixPathUnit (the export's path, and names that
// lead to one file), KolvoPosixSignalUnit (signals that end the program).

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "KolvoCauseUnit.h"
#include "KolvoFileUnit.h"
#include "KolvoPosixImportUnit.h"
#include "KolvoPosixPathUnit.h"
#include "KolvoPosixReplacementUnit.h"
#include "KolvoPosixSignalUnit.h"
#include "KolvoPosixStreamUnit.h"

namespace {

class PosixFileSystem final : public FileSystem {
 public:
  FileResult OpenForReading(const std::string& path, Waiting waiting,
                            std::unique_ptr<InputFile>& file) override {
    return OpenImport(path, waiting, file);
  }

  FileResult CreateReplacement(const std::string& path, std::string_view signature, Waiting waiting,
                               std::unique_ptr<OutputFile>& file) override {
    return CreateExport(path, signature, waiting, file);
  }

  FileResult OpenStandardInput(std::unique_ptr<InputFile>& file) override {
    return OpenStandardImport(file);
  }

  FileResult OpenStandardOutput(std::unique_ptr<OutputFile>& file) override {
    UniqueFd fd(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!fd) return FileResult::System(errno);
    file = std::make_unique<DescriptorStream>(std::move(fd), Waiting::kAsLongAsItTakes);
    return {};
  }

  Sameness SameFile(const GivenFile& first, const GivenFile& second) override {
    return SameGivenFile(first, second);
  }

  bool IsFolder(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  FileResult NameFits(const std::string& path) override { return ExportNameFits(path); }
};

}  // namespace

FileSystem& SystemFiles() {
  static PosixFileSystem files;
  return files;
}

void HandleSignals() { InstallSignalHandlers(); }

void RemoveTemporaryFiles() { RemoveTemporary(); }

namespace {

// The system's codes and the causes they stand for; a code that is not here
// is kUnknown. EAGAIN is a lock that another opener holds.
constexpr std::pair<int, Cause> kCauses[] = {
    {ENOENT, Cause::kFileNotFound},
    {ENOTDIR, Cause::kPathNotFound},
    {EACCES, Cause::kAccessDenied},
    {EPERM, Cause::kAccessDenied},
    {EAGAIN, Cause::kInUse},
    {EISDIR, Cause::kIsFolder},
    {ENOSPC, Cause::kDiskFull},
    {EDQUOT, Cause::kQuotaExceeded},
    {EFBIG, Cause::kTooLarge},
    {EOVERFLOW, Cause::kTooLarge},
    {EROFS, Cause::kReadOnly},
    {ENAMETOOLONG, Cause::kNameTooLong},
    {EILSEQ, Cause::kBadCharacters},
    {ELOOP, Cause::kTooManyLinks},
    {EIO, Cause::kIoError},
    {EMFILE, Cause::kTooManyOpen},
    {ENFILE, Cause::kTooManyOpen},
    {ENOMEM, Cause::kNoMemory},
    {ENXIO, Cause::kNotReady},
    {ENODEV, Cause::kNoDevice},
    {EXDEV, Cause::kOtherDrive},
    {EBUSY, Cause::kSystemBusy},
    {ETXTBSY, Cause::kRunningProgram},
    {EBADF, Cause::kNotOpen},
    {EPIPE, Cause::kPipeEnded},
    {ESPIPE, Cause::kSequentialOnly},
    {EINTR, Cause::kInterrupted},
    {EEXIST, Cause::kExists},
    {ENOTEMPTY, Cause::kFolderNotEmpty},
    {EMLINK, Cause::kTooManyHardLinks},
    {EINVAL, Cause::kNotPossible},
    {ENOTTY, Cause::kNotPossible},
    {ENOSYS, Cause::kNotSupported},
    {EOPNOTSUPP, Cause::kNotSupported},
    {ENOLCK, Cause::kNoLock},
    {ENOMEDIUM, Cause::kNoMedium},
    {EMEDIUMTYPE, Cause::kUnknownMedium},
    {EUCLEAN, Cause::kCorrupt},
    {EBADMSG, Cause::kCorrupt},
    {ESTALE, Cause::kStaleNetwork},
    {ETIMEDOUT, Cause::kNetworkTimeout},
    {ENOTCONN, Cause::kNetworkLost},
    {ECONNRESET, Cause::kNetworkLost},
    {ECONNABORTED, Cause::kNetworkLost},
    {ECONNREFUSED, Cause::kNetworkLost},
    {EHOSTDOWN, Cause::kNetworkLost},
    {EHOSTUNREACH, Cause::kNetworkLost},
    {ENETDOWN, Cause::kNetworkLost},
    {ENETUNREACH, Cause::kNetworkLost},
    {ENETRESET, Cause::kNetworkLost},
    {ENOLINK, Cause::kNetworkLost},
    {ECOMM, Cause::kNetworkLost},
    {EPROTO, Cause::kNetworkLost},
    {EREMOTEIO, Cause::kNetworkLost},
    {ECANCELED, Cause::kCancelled},
    {ENOKEY, Cause::kNoKey},
    {EKEYEXPIRED, Cause::kNoKey},
    {EKEYREVOKED, Cause::kNoKey},
    {EKEYREJECTED, Cause::kNoKey},
};

}  // namespace

Cause SystemCause(int code) {
  for (const auto& [system, cause] : kCauses) {
    if (system == code) return cause;
  }
  return Cause::kUnknown;
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  const auto full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

std::string RealPath(const std::string& path) {
  const std::string real = Real(path);
  return real.empty() ? FullPath(path) : real;
}
