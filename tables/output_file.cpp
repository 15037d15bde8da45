#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// The temporary files of this process, for the handler of a terminating signal: fixed
// slots, so that the handler touches nothing but static memory and unlink(). A slot is
// filled before its flag is set and its flag cleared before it is reused. Paths are kept
// as the program gave them: no program changes its working directory.
constexpr int kTempSlots = 32;  // a run holds a few tables at once
struct TempSlot {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
TempSlot temp_slots[kTempSlots];

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes every temporary file, then ends the process by the same signal with its default
// action (re-raised here, delivered when the handler returns), as it would have ended
// without the handler. Async-signal-safe: unlink, sigaction and raise only.
extern "C" void remove_temporaries_and_end(int sig) {
  for (TempSlot& slot : temp_slots)
    if (slot.used) unlink(slot.path);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  raise(sig);
}

// Installs the handler for SIGINT, SIGTERM and SIGHUP, once, at the first temporary file.
// A signal the program was started with ignored (nohup, a background job) stays ignored.
void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = remove_temporaries_and_end;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kEndingSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
        !(old.sa_flags & SA_SIGINFO))
      sigaction(sig, &action, nullptr);
  }
}

// Makes the temporary file of `pattern` ("....XXXXXX") with mkstemp inside a registry
// slot, so that a signal at any moment finds it; returns the descriptor (or -1 with
// errno) and the slot in *slot (-1 when every slot is taken or the path is too long: the
// file is then made all the same, only not removed by a signal).
int make_registered_temporary(std::string* pattern, int* slot) {
  install_signal_handlers();
  *slot = -1;
  if (pattern->size() < sizeof temp_slots[0].path)
    for (int k = 0; k < kTempSlots && *slot < 0; ++k)
      if (!temp_slots[k].used) *slot = k;
  if (*slot < 0) return mkstemp(&(*pattern)[0]);
  TempSlot& entry = temp_slots[*slot];
  std::memcpy(entry.path, pattern->c_str(), pattern->size() + 1);
  entry.used = 1;  // until mkstemp fills in the name, a name no file of ours has
  const int fd = mkstemp(entry.path);
  const int err = errno;
  if (fd < 0) {
    entry.used = 0;
    *slot = -1;
  } else {
    *pattern = entry.path;
  }
  errno = err;
  return fd;
}

void release_slot(int slot) {
  if (slot >= 0) temp_slots[slot].used = 0;
}

// "<dir>/.<base>.XXXXXX": beside the table, so that rename() stays on one file system.
std::string temp_pattern(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  return dir + "." + base + ".XXXXXX";
}

// The file a name stands for when it is a symbolic link (followed link by link, also to a
// target that does not exist yet); the name itself otherwise. The table is renamed onto
// that file, so the link stays a link and its target gets the new table.
std::string link_target(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {  // 40: the system's own limit of links in a path
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return path;
    target[length] = '\0';
    const std::size_t slash = path.rfind('/');
    if (target[0] == '/' || slash == std::string::npos)
      path = target;
    else
      path = path.substr(0, slash + 1) + target;
  }
  return path;
}

// True when the name stands for something other than a regular file or a directory (a
// character device, a FIFO, a socket): it is written in place, as a rename would replace
// the device's or the pipe's entry itself by a regular file.
bool is_special_file(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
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
  reported_ = false;
  error_ = 0;
  int err = 0;
  if (placement == Placement::in_place) {
    file_ = std::fopen(name.c_str(), "w");
    if (file_)
      std::setvbuf(file_, nullptr, _IONBF, 0);
    else
      err = errno;
  } else if (is_special_file(name)) {
    // A device or a pipe keeps nothing to protect: written in place, never replaced.
    file_ = std::fopen(name.c_str(), "w");
    if (!file_) err = errno;
  } else if ((err = unwritable_reason(name)) == 0) {
    target_ = link_target(name);
    std::string pattern = temp_pattern(target_);
    const int fd = make_registered_temporary(&pattern, &temp_slot_);
    if (fd < 0) {
      err = errno;
    } else {
      temp_ = pattern;
      if (fchmod(fd, table_mode(target_)) != 0 || !(file_ = fdopen(fd, "w"))) {
        err = errno;
        close(fd);
        remove_temporary();
      }
    }
  }
  if (file_) return true;
  std::fprintf(stderr, "Unable to create file %s\n", name.c_str());
  report_reason(name, err);
  return false;
}

void OutputFile::remove_temporary() {
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  release_slot(temp_slot_);
  temp_slot_ = -1;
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
  if (!temp_.empty()) {
    if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) ok = fail("replace", errno);
    if (ok) temp_.clear();  // under its name now: nothing left to remove
    remove_temporary();
  }
  return ok;
}

void OutputFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  remove_temporary();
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
