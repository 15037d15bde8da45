#include "goe_pout.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "finite_size.h"
#include "hamiltonian.h"
#include "json_writer.h"
#include "mesh.h"
#include "output_file.h"
#include "shared_block.h"
#include "table_format.h"

namespace goe {

namespace {

// A progress line on standard error, rewritten after every outer point, only while
// standard error is a terminal: batch logs and the tables never see it.
class Progress {
 public:
  explicit Progress(int n_x) : n_x_(n_x), on_(isatty(2) != 0 && n_x > 0) {
    clock_gettime(CLOCK_MONOTONIC, &start_);
  }
  ~Progress() {
    if (on_ && shown_) std::fprintf(stderr, "\n");
  }
  void done(int k) {
    if (!on_) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double elapsed =
        (double)(now.tv_sec - start_.tv_sec) + 1e-9 * (double)(now.tv_nsec - start_.tv_nsec);
    const double remaining = elapsed / k * (n_x_ - k);
    std::fprintf(stderr, "\r outer point %d of %d, elapsed %.1f s, remaining %.1f s   ", k, n_x_,
                 elapsed, remaining);
    std::fflush(stderr);
    shown_ = true;
  }

 private:
  int n_x_;
  bool on_;
  bool shown_ = false;
  timespec start_;
};

// One goe_pout per working directory: two runs would write their rows into the same
// fort.13 and fort.14. The lock is an flock on the directory itself, so no lock file is
// ever left behind; the system drops it when the process ends, however it ends.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // False (message printed) when another process holds the lock. A directory that
  // cannot be locked at all (no read permission, a file system without locks) is
  // reported and run in unguarded, as before.
  bool take() {
    fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    const int err = errno;
    if (fd_ >= 0 && err == EWOULDBLOCK) {
      std::fprintf(stderr,
                   "goe_pout: another goe_pout is running in this directory; its fort.13 and "
                   "fort.14 are left to it\n");
      return false;
    }
    std::fprintf(stderr,
                 "goe_pout: cannot lock the working directory (%s); a second run here "
                 "would not be stopped\n",
                 std::strerror(err));
    return true;
  }

 private:
  int fd_ = -1;
};

// One added line on standard error when the run draws more deviates than the period of
// the model's generator: every realisation after the first period's worth repeats the
// draws of an earlier one (its matrix comes out correlated with that one's, or equal to
// it when the period is a multiple of the draws per realisation).
void warn_generator_period(const Deck& deck, int n_x, RunLog& log) {
  const double per_realisation = 2.0 * (double)setmat_pairs(deck.nn);
  const double realisations = (double)deck.nstep * (double)n_x;
  if (per_realisation <= 0 || per_realisation * realisations <= (double)kGeneratorPeriod) return;
  const double fresh = std::floor((double)kGeneratorPeriod / per_realisation);
  char line[512];
  std::snprintf(line, sizeof line,
                "goe_pout: generator warning: the run draws %.4g deviates, %.2f periods of the "
                "model's generator (2^31 - 2); %.0f of its %.0f realisations repeat earlier "
                "draws (the ensemble engine's streams do not repeat)\n",
                per_realisation * realisations,
                per_realisation * realisations / (double)kGeneratorPeriod, realisations - fresh,
                realisations);
  log.write(line, true);
}

// The added lines on standard error when the mesh passes nn's reach: the warning and its
// table, every line a warning.
void warn_finite_size(const Deck& deck, int max_order, RunLog& log) {
  const std::string warning = finite_size_warning(deck, max_order);
  if (warning.empty()) return;
  log.write(warning, true);
  const std::string table = finite_size_table(deck, max_order);
  for (size_t at = 0; at < table.size();) {
    const size_t end = table.find('\n', at);
    const size_t next = end == std::string::npos ? table.size() : end + 1;
    log.write(table.substr(at, next - at), true);
    at = next;
  }
}

// The summary of a run (AddedOutputs::summary): what it decided and counted.
std::string summary_json(const Deck& deck, const EngineChoice& choice, int n_y,
                         const std::vector<ScanPoint>& points,
                         const std::vector<PointWeights>& results, const AddedOutputs& added,
                         const RunLog& log) {
  common::JsonWriter json;
  json.begin_object().key("format").integer(1).key("program").string("goe_pout");
  json.key("version").string(added.version).key("engine").string(choice.kind->name);
  json.key("engine_options").begin_object();
  for (const auto& [option, value] : choice.in_effect) {
    json.key(option->key());
    switch (option->type) {
      case EngineOption::Type::integer: json.unsigned_integer(value.integer); break;
      case EngineOption::Type::real: json.real(value.real); break;
      case EngineOption::Type::flag: json.boolean(true); break;
    }
  }
  json.end_object();
  json.key("nn").integer(deck.nn).key("nstep").integer(deck.nstep);
  json.key("outer_points").integer((long long)points.size()).key("inner_points").integer(n_y);
  json.key("finite_size");
  const std::string warning = finite_size_warning(deck, choice.kind->max_order);
  if (warning.empty()) {
    json.null();
  } else {
    // The limit at the highest inner point, as the warning line states it.
    const float y = highest_mesh_point(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
    json.begin_object().key("x_limit").real(finite_size_x_limit(deck.nn, deck.nstep, y));
    json.key("y").float_real(y).key("message").string(warning.substr(0, warning.size() - 1));
    json.end_object();
  }
  int points_short = 0, limit_cells = 0;
  json.key("points").begin_array();
  for (size_t ix = 0; ix < results.size(); ++ix) {
    const PointWeights& r = results[ix];
    json.begin_object().key("x").float_real(points[ix].x).key("nn").integer(r.order);
    json.key("limit_cells").integer(r.limit_cells).key("short").boolean(r.short_of_target);
    json.end_object();
    points_short += r.short_of_target ? 1 : 0;
    limit_cells += r.limit_cells;
  }
  json.end_array()
      .key("points_short")
      .integer(points_short)
      .key("limit_cells")
      .integer(limit_cells);
  json.key("warnings").begin_array();
  for (const std::string& line : log.warnings()) json.string(line);
  json.end_array().end_object();
  return json.text() + "\n";
}

// A line of the orders table: the outer point's x as the table's header writes it
// (%.5f) and the order nn it was sampled at.
std::string order_line(float x, int nn) {
  char line[64];
  std::snprintf(line, sizeof line, "%.5f %d\n", (double)x, nn);
  return line;
}

// The two mesh lines that head both tables.
std::string mesh_lines(const Deck& deck) {
  return mesh_line(deck.gdown_low, deck.gdown_high, deck.gdown_step) +
         mesh_line(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
}

// Where an added output is written. A file goes beside its name and is renamed onto it
// once the run has succeeded, so a failed run keeps an earlier one. A name that stands
// for a device or a pipe (/dev/stdout, a FIFO) is written in place: there is nothing to
// keep, and a rename would replace the device's entry itself.
tables::Placement placement_of(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return tables::Placement::in_place;
  return tables::Placement::on_commit;
}

// log10 of each value, in double, rounded to float before it is formatted.
std::string log_block(const float* values, int count) {
  float logs[NMESH];
  for (int j = 0; j < count; ++j) logs[j] = (float)std::log10((double)values[j]);
  return block_lines(logs, count);
}

}  // namespace

void RunLog::write(const std::string& line, bool warning) {
  std::fputs(line.c_str(), stderr);
  if (warning) warnings_.push_back(line.substr(0, line.find('\n')));
}

int check_run(const Deck& deck, const EngineKind& kind, const Engine& engine, RunLog* log) {
  RunLog own;
  if (!log) log = &own;
  // The whole deck is checked before any file is created or cut: a deck that stops
  // here leaves the tables of an earlier run as they were.
  std::printf("  nstep =  %d nn =  %d\n", deck.nstep, deck.nn);
  if (deck.nn > kind.max_order) {
    std::printf(" Input dim (nn) exceeds the limit (NMAX), stop!\n");
    std::fflush(stdout);  // the line above first on a terminal that shows both streams
    std::fprintf(stderr, "goe_pout: nn = %d exceeds the limit of this engine, %d\n", deck.nn,
                 kind.max_order);
    return 1;
  }
  if (deck.nstep > kind.max_realisations) {
    std::printf(" Input dim (nstep) exceeds the limit (NTRY), stop!\n");
    return 1;
  }
  // The check counts with +1.5; the loop count itself must fit the store as well.
  const int n_check = mesh_check(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  const int n_y = mesh_count(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  if (n_check > NMESH || n_y > NMESH) {
    std::printf(" Input mesh data (g2g1) exceeds the limit, stop!\n");
    return 1;
  }
  std::string error;
  if (!check_meshes(deck, &error)) {
    std::fprintf(stderr, "goe_pout: %s\n", error.c_str());
    return 1;
  }
  if (const std::string refusal = engine.refusal(); !refusal.empty()) {
    std::fprintf(stderr, "goe_pout: %s\n", refusal.c_str());
    return 1;
  }
  const int n_x = mesh_count(deck.gdown_low, deck.gdown_high, deck.gdown_step);
  // Added lines on standard error when the mesh passes nn's reach: the warning and its table.
  warn_finite_size(deck, kind.max_order, *log);
  if (!kind.takes_seed()) warn_generator_period(deck, n_x, *log);
  return 0;
}

int run_goe_pout(const Deck& deck, const EngineChoice& choice, Engine& engine,
                 const AddedOutputs& added, RunLog* log) {
  RunLog own;
  if (!log) log = &own;
  if (const int status = check_run(deck, *choice.kind, engine, log); status != 0) return status;
  const int n_x = mesh_count(deck.gdown_low, deck.gdown_high, deck.gdown_step);
  const int n_y = mesh_count(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);

  DirectoryLock lock;
  if (!lock.take()) return 1;

  // The table of the standard error, when asked, is created first: a name that cannot
  // be written ends the run before fort.13 and fort.14 are cut.
  const std::string head = mesh_lines(deck);
  const bool with_sem = !added.standard_error.empty();
  tables::OutputFile sem_table;
  if (with_sem && (!sem_table.create(added.standard_error, placement_of(added.standard_error)) ||
                   !sem_table.write(head)))
    return 1;
  std::vector<double> sem(with_sem ? n_y + 1 : 0);  // standard error per inner point
  const bool with_orders = !added.orders.empty();
  tables::OutputFile orders_table;
  if (with_orders && !orders_table.create(added.orders, placement_of(added.orders))) return 1;
  const bool with_summary = !added.summary.empty();
  tables::OutputFile summary;
  if (with_summary && !summary.create(added.summary, placement_of(added.summary))) return 1;

  // The tables are written in place and unbuffered: a long run shows every finished row
  // at once. Every write is checked; a failed one ends the run with status 1.
  tables::OutputFile table, var_table;
  if (!table.create("fort.13", tables::Placement::in_place) || !table.write(head)) return 1;
  if (!var_table.create("fort.14", tables::Placement::in_place) || !var_table.write(head)) return 1;

  WeightDump dump("fort.12", deck.dump_weights == 1, deck.dump_text != 0);
  const std::vector<ScanPoint> points = scan_points(deck.gdown_low, deck.gdown_step, n_x);
  engine.plan(points);
  Progress progress(n_x);
  std::vector<PointWeights> results;  // what every point came to, for the summary
  const InnerMoments moments{pmean, pvar, with_sem ? sem.data() : nullptr};
  for (int ix = 0; ix < n_x; ++ix) {
    const ScanPoint& point = points[ix];  // x, G = Gdown/D and the coupling scale V
    // A declined pause ends the run here: the finished rows are on the disk already.
    const PointWeights result = engine.weights(ix, point, wstore, &dump);
    if (result.status != WeightsStatus::done) return 1;
    results.push_back(result);
    const std::string header = header_line(point.x, point.at.g);
    if (!table.write(header) || !var_table.write(header)) return 1;
    engine.inner_scan(wstore, moments);
    if (!table.write(log_block(pmean, n_y)) || !var_table.write(log_block(pvar, n_y)) ||
        !dump.close())
      return 1;
    if (with_sem && !sem_table.write(header + standard_error_lines(sem.data(), n_y))) return 1;
    if (with_orders && !orders_table.write(order_line(
                           point.x, result.limit_cells > 0 ? kLimitOrder : result.order)))
      return 1;
    progress.done(ix + 1);
  }
  if (!table.commit() || !var_table.commit()) return 1;
  if (with_orders && !orders_table.commit()) return 1;
  if (with_sem && !sem_table.commit()) return 1;
  if (with_summary &&
      (!summary.write(summary_json(deck, choice, n_y, points, results, added, *log)) ||
       !summary.commit()))
    return 1;
  return 0;
}

void print_failure(const char* lead, const std::exception& e) {
  if (dynamic_cast<const OutOfMemory*>(&e))
    std::fprintf(stderr, "%sout of memory: %s\n", lead, e.what());
  else if (dynamic_cast<const std::bad_alloc*>(&e))
    std::fprintf(stderr, "%sout of memory (%s)\n", lead, e.what());
  else
    std::fprintf(stderr, "%s%s\n", lead, e.what());
}

namespace {

// Reads the deck from `in`, makes the engine for it and hands both to `then`; the exit
// status (1 after the message of a deck that does not read or an exception).
template <class Then>
int with_deck_and_engine(FILE* in, const EngineChoice& choice, const OperatorPause& pause,
                         RunLog* log, Then then) {
  try {
    Deck deck;
    std::string error;
    if (!read_deck(in, &deck, &error)) {
      std::fprintf(stderr, "goe_pout: %s\n", error.c_str());
      return 1;
    }
    EngineSettings settings = engine_settings(deck, pause);
    settings.report = log->sink();
    const std::unique_ptr<Engine> engine = choice.make(settings);
    return then(deck, *engine);
  } catch (const std::exception& e) {
    print_failure("goe_pout: ", e);
    return 1;
  }
}

}  // namespace

int goe_pout_main(FILE* in, const EngineChoice& choice, const OperatorPause& pause,
                  const AddedOutputs& added) {
  RunLog log;
  return with_deck_and_engine(in, choice, pause, &log, [&](const Deck& deck, Engine& engine) {
    return run_goe_pout(deck, choice, engine, added, &log);
  });
}

int check_goe_pout(FILE* in, const EngineChoice& choice) {
  RunLog log;
  return with_deck_and_engine(in, choice, OperatorPause(), &log,
                              [&](const Deck& deck, Engine& engine) {
                                return check_run(deck, *choice.kind, engine, &log);
                              });
}

}  // namespace goe
