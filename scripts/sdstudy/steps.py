"""The chain of a study, step by step in a run (run.Run): the inputs copied under the names
their readers open, then each step of chain.STEPS the study runs, a GOE table (goe_step)
or a program (evaluator_step)."""
from . import evaluator_step, goe_step


def run_chain(run):
    run.file_step("copy the inputs", lambda: evaluator_step.copy_inputs(run))
    for step in run.study.steps:
        if step.goe_deck:
            goe_step.run_goe(run, step)
        else:
            evaluator_step.run_evaluator_or_program(run, step)
    goe_step.deck_warnings_left(run)
