// The driver of goe_pout: start-up checks, the outer scan over x = log10(Gdown/D) with
// nstep diagonalised realisations per point, the inner scan over y = log10(g2g1), and
// the GOE table "fort.13", the GOE variance table "fort.14" and the weight dump "fort.12"
// (and, when asked, the table of the standard error of the mean).
//
// The driver owns the storage of a run (the weight store and the moments of the model's
// shared block, shared_block.h) and hands it to the engine it is given (engine.h); the
// engine is chosen by name from engine_kinds(). The core returns statuses; only the
// programs' mains end the process.
#pragma once
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "deck.h"
#include "engine.h"

namespace goe {

// The engine of a run as the command line chose it: its kind and its options record
// (made by the kind's default_options and set by the options given; nullptr: every
// option at its default).
struct EngineChoice {
  EngineChoice(const EngineKind& k) : kind(&k) {}  // NOLINT: a kind is a choice of defaults
  EngineChoice(const EngineKind& k, std::shared_ptr<const EngineOptionsRecord> record)
      : kind(&k), options(std::move(record)) {}
  const EngineKind* kind;
  std::shared_ptr<const EngineOptionsRecord> options;
  // The options in effect, for the summary: those given and those with a default.
  std::vector<std::pair<const EngineOption*, OptionValue>> in_effect;

  // The engine of a run with `settings`.
  std::unique_ptr<Engine> make(const EngineSettings& settings) const {
    return kind->make(settings, options.get());
  }
};

// The outputs a run adds to its tables when the command line asks for them.
struct AddedOutputs {
  // The standard error of the mean decay-out probability per (x, y), in the layout of
  // fort.13 (standard_error_field); "" for none. Written beside its name and renamed
  // onto it only when the whole run has succeeded.
  std::string standard_error;
  // The order nn each outer point was sampled at, one line "x nn" per outer point in the
  // order of the tables (the deck's nn but for an engine that raises it per point); ""
  // for none. Committed like the standard-error table.
  std::string orders;
  // What the run decided and counted, as JSON for the study tool (write_summary); ""
  // for none. Written only by a run that succeeds, committed after the tables.
  std::string summary;
  std::string version;  // the line --version prints, for the summary
};

// The added lines a run writes on standard error, written as they come; the warnings
// among them kept for the summary.
class RunLog {
 public:
  void write(const std::string& line, bool warning);
  // A sink for EngineSettings::report that writes here.
  std::function<void(const std::string&, bool)> sink() {
    return [this](const std::string& line, bool warning) { write(line, warning); };
  }
  // Every warning line, without its line end.
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::vector<std::string> warnings_;
};

// Runs the program on a parsed deck in the working directory: the echo line and the
// limit messages on standard output, the tables as they grow. Every limit and mesh of
// the deck is checked (check_meshes in mesh.h) and the directory locked against a
// second goe_pout before any file is created. Returns the exit status: 0 on success;
// 1 after a limit message (the limits are the engine's), a rejected mesh or a deck the
// engine refuses ("goe_pout: <reason>" on standard error),
// another goe_pout running in the directory, a file that cannot be created or
// written (a message naming it and the reason), or an operator pause declined (the
// tables as far as written, every finished row on the disk). An added output is
// created before the tables (a name that cannot be written leaves the tables of an
// earlier run as they were) and committed after them.
// `choice` is the engine's kind (its limits) and options; `log` (or one of its own)
// takes the added lines on standard error.
int run_goe_pout(const Deck& deck, const EngineChoice& choice, Engine& engine,
                 const AddedOutputs& added = {}, RunLog* log = nullptr);

// The whole program: reads the deck from `in` (message on standard error and status
// 1 when it is unusable), makes the engine for it, then run_goe_pout. An exception (an
// allocation that fails) ends it with "goe_pout: <what>" on standard error and status 1.
int goe_pout_main(FILE* in, const EngineChoice& engine, const OperatorPause& pause = {},
                  const AddedOutputs& added = {});

// The checks of a run before any file: the echo line, the limits of the engine, the
// meshes, the engine's refusal, and the added warnings of the mesh (finite size, the
// generator's period). Returns 0 when the run may go on, else its exit status after the
// message.
int check_run(const Deck& deck, const EngineKind& kind, const Engine& engine,
              RunLog* log = nullptr);

// goe_pout --check: reads the deck from `in` and makes the engine as goe_pout_main does,
// then check_run; creates no file and takes no lock. The exit status a run would have
// reached by then.
int check_goe_pout(FILE* in, const EngineChoice& engine);

// The engine kind that goe_pout runs when none is named: the fast exact engine.
const EngineKind& default_engine_kind();

// Prints "<lead>out of memory: <what>" for an allocation failure that says what it was
// for (OutOfMemory), "<lead>out of memory (std::bad_alloc)" for another, "<lead><what>"
// otherwise, on standard error. Allocates nothing: memory may be short.
void print_failure(const char* lead, const std::exception& e);

}  // namespace goe
