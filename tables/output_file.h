// Output tables that are never left cut or half-written under their names, and the
// standard streams every program prints on.
//
// A table is written through an OutputFile:
//   - on_commit (the evaluators, EM-width programs and the converter): the lines go to a
//     temporary file beside the table ("<dir>/.<name>.XXXXXX"), which is flushed,
//     synced, closed and renamed onto the name by commit(). A run that fails, or an
//     OutputFile destroyed without commit(), removes the temporary file and leaves an
//     earlier table under the name untouched. A name that is a symbolic link: the
//     temporary file lies beside the link's target and is renamed onto the target, so
//     the link stays a link. A name that is a character device, a FIFO or a socket is
//     written in place (buffered), never replaced.
//     SIGINT, SIGTERM and SIGHUP remove the temporary files of the process, then end it
//     by the signal as before (the handler is installed at the first temporary file,
//     for a signal that is not ignored).
//   - in_place (goe_pout's growing tables): the name itself is truncated and written
//     unbuffered, so a long run can be watched; each write() is checked at once.
// Every write, flush, sync and close is checked; a failure prints a message naming the
// file and the system's reason on standard error, and the caller ends with status 1.
#pragma once
#include <cstdio>
#include <initializer_list>
#include <string>

namespace tables {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no
// table opened later takes the place of a standard stream (progress text would land in
// it). Call first thing in main. False (with no message: there may be no stderr) when
// /dev/null cannot be opened.
bool guard_standard_descriptors();

// Flushes standard output at the end of a run. On a write error prints
// "Unable to write standard output: <reason>" on standard error and returns 1;
// otherwise returns `status` unchanged.
int finish_standard_output(int status);

// Prints "<name>: <reason>" for the system error `err` on standard error: the line that
// follows a program's own message about a file.
void report_reason(const std::string& name, int err);

enum class Placement {
  on_commit,  // written beside the name, renamed onto it when complete
  in_place,   // the name truncated at once and written as the run goes
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an uncommitted on_commit file is discarded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the table for writing. On failure prints "Unable to create file <name>" and a
  // line with the reason, and returns false. A name that stands for a directory or a
  // file that may not be written fails here, as a plain open for writing would, not at
  // commit.
  bool create(const std::string& name, Placement placement = Placement::on_commit);

  // The stream to print on (fprintf); errors are sticky and checked by check()/commit().
  FILE* stream() const { return file_; }

  // Writes `text` and checks it (in_place tables: at once on the disk).
  bool write(const std::string& text);

  // True while no write has failed; otherwise prints "Unable to write file <name>:
  // <reason>" once and returns false.
  bool check();

  // Checks every write, writes out what is still buffered and syncs the file to the
  // disk, leaving it open and (on_commit) not yet under its name. False after printing
  // the message of the step that failed.
  bool flush();

  // Flushes, syncs and closes the file, then (on_commit) renames it onto its name.
  // False after printing the message of the step that failed; an on_commit table is
  // then discarded and the earlier file under the name is kept.
  bool commit();

  // Closes and (on_commit) removes the temporary file without touching the name.
  void discard();

  const std::string& name() const { return name_; }
  bool is_open() const { return file_ != nullptr; }

 private:
  bool fail(const char* what, int err);

  std::string name_;
  // Removes the temporary file (when there is one) and frees its slot of the signal
  // handler's registry.
  void remove_temporary();

  std::string target_;  // on_commit: the file renamed onto (a link's target, or the name)
  std::string temp_;    // on_commit: the temporary file beside the target; "" for none
  int temp_slot_ = -1;  // its slot in the signal handler's registry, -1 for none
  FILE* file_ = nullptr;
  bool reported_ = false;
  int error_ = 0;  // errno of the first failed write, 0 while none failed
};

// Commits the tables of one run together: every one is flushed and synced first, and
// only when all of them are complete is any renamed onto its name, so a table that
// fails (a full disk) keeps every earlier table of the run, not only its own. On
// failure all are discarded and the result is false (the message is printed). A null
// entry stands for a table the run was not asked for and is passed over.
bool commit_all(std::initializer_list<OutputFile*> files);

}  // namespace tables
