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

  FileResult CreateReplacement(const std::string& path, std::string_view signature,
                               std::unique_ptr<OutputFile>& file) override {
    return CreateExport(path, signature, file);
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

  bool SameFile(const GivenFile& first, const GivenFile& second) override {
    return SameGivenFile(first, second);
  }

  bool IsFolder(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
};

}  // namespace

FileSystem& SystemFiles() {
  static PosixFileSystem files;
  return files;
}

void HandleSignals() { InstallSignalHandlers(); }

Cause SystemCause(int code) {
  switch (code) {
    case ENOENT:
      return Cause::kFileNotFound;
    case ENOTDIR:
      return Cause::kPathNotFound;
    case EACCES:
    case EPERM:
      return Cause::kAccessDenied;
    case EAGAIN:  // a lock that another opener holds
      return Cause::kInUse;
    case EISDIR:
      return Cause::kIsFolder;
    case ENOSPC:
      return Cause::kDiskFull;
    case EDQUOT:
      return Cause::kQuotaExceeded;
    case EFBIG:
    case EOVERFLOW:
      return Cause::kTooLarge;
    case EROFS:
      return Cause::kReadOnly;
    case ENAMETOOLONG:
      return Cause::kNameTooLong;
    case EILSEQ:
      return Cause::kBadCharacters;
    case ELOOP:
      return Cause::kTooManyLinks;
    case EIO:
      return Cause::kIoError;
    case EMFILE:
    case ENFILE:
      return Cause::kTooManyOpen;
    case ENOMEM:
      return Cause::kNoMemory;
    case ENXIO:
      return Cause::kNotReady;
    case ENODEV:
      return Cause::kNoDevice;
    case EXDEV:
      return Cause::kOtherDrive;
    case EBUSY:
      return Cause::kSystemBusy;
    case ETXTBSY:
      return Cause::kRunningProgram;
    case EBADF:
      return Cause::kNotOpen;
    case EPIPE:
      return Cause::kPipeEnded;
    case ESPIPE:
      return Cause::kSequentialOnly;
    case EINTR:
      return Cause::kInterrupted;
    case EEXIST:
      return Cause::kExists;
    case ENOTEMPTY:
      return Cause::kFolderNotEmpty;
    case EMLINK:
      return Cause::kTooManyHardLinks;
    case EINVAL:
    case ENOTTY:
      return Cause::kNotPossible;
    case ENOSYS:
    case EOPNOTSUPP:
      return Cause::kNotSupported;
    case ENOLCK:
      return Cause::kNoLock;
    case ENOMEDIUM:
      return Cause::kNoMedium;
    case EMEDIUMTYPE:
      return Cause::kUnknownMedium;
    case EUCLEAN:
    case EBADMSG:
      return Cause::kCorrupt;
    case ESTALE:
      return Cause::kStaleNetwork;
    case ETIMEDOUT:
      return Cause::kNetworkTimeout;
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ENOLINK:
    case ECOMM:
    case EPROTO:
    case EREMOTEIO:
      return Cause::kNetworkLost;
    case ECANCELED:
      return Cause::kCancelled;
    case ENOKEY:
    case EKEYEXPIRED:
    case EKEYREVOKED:
    case EKEYREJECTED:
      return Cause::kNoKey;
    default:
      return Cause::kUnknown;
  }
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
