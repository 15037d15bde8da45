#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tables {

bool guard_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor: this one, as the lower ones are open.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) return false;
  }
  return true;
}

int finish_standard_output(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int err = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "Unable to write standard output: %s\n", std::strerror(err));
    return 1;
  }
  return status;
}

void report_reason(const std::string& name, int err) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(err));
}

namespace {

// "<dir>/.<base>.XXXXXX": beside the table, so that rename() stays on one file system.
std::string temp_pattern(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  return dir + "." + base + ".XXXXXX";
}

// The mode a plain fopen(name, "w") would leave: the existing file's, or 0666 less the
// umask for a new one.
mode_t table_mode(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Why the name could not be opened for writing, or 0 when it could.
int unwritable_reason(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return 0;  // a new file: the directory decides
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (access(name.c_str(), W_OK) != 0) return errno;
  return 0;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& name, Placement placement) {
  discard();
  name_ = name;
  placement_ = placement;
  reported_ = false;
  error_ = 0;
  int err = 0;
  if (placement == Placement::in_place) {
    file_ = std::fopen(name.c_str(), "w");
    if (file_)
      std::setvbuf(file_, nullptr, _IONBF, 0);
    else
      err = errno;
  } else if ((err = unwritable_reason(name)) == 0) {
    std::string pattern = temp_pattern(name);
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
      err = errno;
    } else {
      temp_ = pattern;
      if (fchmod(fd, table_mode(name)) != 0 || !(file_ = fdopen(fd, "w"))) {
        err = errno;
        close(fd);
        unlink(temp_.c_str());
        temp_.clear();
      }
    }
  }
  if (file_) return true;
  std::fprintf(stderr, "Unable to create file %s\n", name.c_str());
  report_reason(name, err);
  return false;
}

bool OutputFile::fail(const char* what, int err) {
  if (error_ == 0) error_ = err != 0 ? err : EIO;
  if (!reported_)
    std::fprintf(stderr, "Unable to %s file %s: %s\n", what, name_.c_str(), std::strerror(error_));
  reported_ = true;
  return false;
}

bool OutputFile::write(const std::string& text) {
  if (!file_) return false;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) return fail("write", errno);
  return check();
}

bool OutputFile::check() {
  if (error_ != 0) return fail("write", error_);
  if (!file_ || !std::ferror(file_)) return true;
  // The error flag keeps no reason: a flush of what is left usually fails again and
  // tells it; if it does not, the earlier lines are lost all the same.
  std::clearerr(file_);
  errno = 0;
  const int err = std::fflush(file_) != 0 ? errno : EIO;
  return fail("write", err);
}

bool OutputFile::flush() {
  if (!file_ || !check()) return false;
  errno = 0;
  if (std::fflush(file_) != 0) return fail("write", errno);
  if (fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS)
    return fail("write", errno);  // EINVAL/EROFS: a special file that cannot be synced
  return true;
}

bool OutputFile::commit() {
  if (!file_) return false;
  bool ok = flush();
  FILE* f = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(f) != 0 && ok) ok = fail("close", errno);
  if (placement_ == Placement::on_commit) {
    if (ok && std::rename(temp_.c_str(), name_.c_str()) != 0) ok = fail("replace", errno);
    if (!ok) unlink(temp_.c_str());
    temp_.clear();
  }
  return ok;
}

void OutputFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

bool commit_all(std::initializer_list<OutputFile*> files) {
  bool ok = true;
  for (OutputFile* f : files) ok = ok && (!f || f->flush());
  for (OutputFile* f : files) ok = ok && (!f || f->commit());
  if (!ok)
    for (OutputFile* f : files)
      if (f) f->discard();  // a committed one has nothing left to discard
  return ok;
}

}  // namespace tables
