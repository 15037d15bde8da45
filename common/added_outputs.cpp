#include "added_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace common {

namespace {

// The directory part of `path` ("" for a bare name) and its last component.
void split(const std::string& path, std::string* dir, std::string* base) {
  const std::size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// realpath() of an existing path; "" when it does not resolve.
std::string real(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return "";
  std::string text = resolved;
  std::free(resolved);
  return text;
}

// The file behind a name, as stat() sees it; false when there is none.
bool identity(const std::string& path, struct stat* st) {
  if (path == kStandardInput) return fstat(STDIN_FILENO, st) == 0;
  return stat(path.c_str(), st) == 0;
}

bool is_special(const struct stat& st) {
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Whether two names stand for one file that a write would replace.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool a_exists = identity(a, &sa), b_exists = identity(b, &sb);
  if (a_exists && is_special(sa)) return false;
  if (b_exists && is_special(sb)) return false;
  if (a_exists && b_exists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (a_exists != b_exists) return false;  // one is there and the other is not
  return resolved_path(a) == resolved_path(b);
}

}  // namespace

std::string resolved_path(const std::string& path) {
  if (path == kStandardInput) {
    const std::string file = real("/proc/self/fd/0");
    return file.empty() ? path : file;
  }
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {  // 40: the system's own limit of links in a path
    const std::string file = real(current);
    if (!file.empty()) return file;
    // Not there (yet): a dangling link leads on to its target, a plain name to its
    // resolved directory.
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
    std::string dir, base;
    split(current, &dir, &base);
    if (length <= 0) {
      const std::string real_dir = real(dir.empty() ? "." : dir);
      return real_dir.empty() ? absolute(current) : real_dir + "/" + base;
    }
    target[length] = '\0';
    current = target[0] == '/' ? std::string(target) : dir + target;
  }
  return absolute(current);
}

bool check_added_outputs(const std::vector<std::string>& run_files,
                         const std::vector<AddedOutput>& added, std::string* problem) {
  for (std::size_t k = 0; k < added.size(); ++k) {
    if (!added[k].path) continue;
    const std::string path = added[k].path;
    for (const std::string& file : run_files) {
      if (!same_file(path, file)) continue;
      const std::string shown = file == kStandardInput ? "standard input" : file;
      *problem = std::string("option ") + added[k].option + " names '" + path + "', the file " +
                 shown + " of this run";
      return false;
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (!added[j].path || !same_file(path, added[j].path)) continue;
      *problem = std::string("options ") + added[j].option + " and " + added[k].option +
                 " name the same file '" + path + "'";
      return false;
    }
  }
  return true;
}

}  // namespace common
