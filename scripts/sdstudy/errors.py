"""The failures of the tool, each reported on one line "sd_study: <what>: <where>: <reason>"."""


class ToolError(Exception):
    """A failure with the exit status the command line gives for it."""

    status = 1

    def __init__(self, what, where, reason):
        super().__init__(f"{what}: {where}: {reason}")
        self.what, self.where, self.reason = what, where, reason


class ConfigError(ToolError):
    """A mistake in the config or on the command line: nothing has run (status 2)."""

    status = 2


class InputError(ToolError):
    """An input that the program reading it refuses, found by that program's --check before
    anything ran (status 1): "[section] key = path: what the program said"."""

    def __init__(self, key, path, problem):
        Exception.__init__(self, f"{key} = {path}: {problem}")
        self.what, self.where, self.reason = key, path, problem


class StepError(ToolError):
    """A step of a run failed (status 1); the manifest says at which step and why."""


class Interrupted(Exception):
    """A signal ended the run: the program it reached has ended, the status is 128 + signal."""

    def __init__(self, signal_number):
        super().__init__(f"signal {signal_number}")
        self.signal_number = signal_number
