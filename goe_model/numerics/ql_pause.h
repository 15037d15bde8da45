// What the QL iteration does when one eigenvalue needs many sweeps: the operator pause
// of the model, shared by every solver of the model (the straightforward tqli, the fast
// engine's row-1 iteration and its vector lanes).
#pragma once
#include <functional>

namespace goe {

// The default operator pause: "too many iterations" on standard error; asks on the
// terminal when one can be opened (an empty line or "go" resumes), otherwise stops the
// process with SIGSTOP so that an operator resumes it with SIGCONT or ends it.
bool ask_operator();

// When the QL iteration asks the operator. Once the sweep counter of one eigenvalue
// reaches sweep_limit, `ask` is called once: true resumes the sweeps of that eigenvalue
// with no further limit, false stops the solver, which reports it (QlStatus::declined)
// and leaves the ending of the run to its caller (status 1, tables flushed). Tests lower
// the limit and script the answers.
struct OperatorPause {
  int sweep_limit = 30;
  std::function<bool()> ask = ask_operator;
};

// How a QL iteration ended: every eigenvalue found, or the operator declined a pause
// (d, e and the vectors then hold whatever the sweeps so far left).
enum class QlStatus { done, declined };

}  // namespace goe
