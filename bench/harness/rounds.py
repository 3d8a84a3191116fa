"""A workload, its tools and the rows they fill: every tool run once a round,
in an order that rotates, for the run's rounds (three times as many where
every tool is quick), a tool too slow left out after three."""

import statistics
from dataclasses import dataclass, field

from .settings import log


@dataclass
class Tool:
    name: str
    run: object  # callable() -> (Sample, problem or None)
    ours: bool = False


@dataclass
class Row:
    workload: str
    tool: str
    input_bytes: int
    ours: bool
    samples: list = field(default_factory=list)
    problems: list = field(default_factory=list)
    note: str = ""

    @property
    def median(self):
        times = [s.seconds for s in self.samples]
        return statistics.median(times) if times else float("nan")

    @property
    def spread(self):
        """Half the range of the times, as a fraction of the median."""
        times = [s.seconds for s in self.samples]
        if len(times) < 2 or not self.median:
            return 0.0
        return (max(times) - min(times)) / 2 / self.median

    @property
    def rss(self):
        return max((s.rss_kib for s in self.samples), default=0)

    def cpu(self, attr):
        vals = [getattr(s, attr) for s in self.samples]
        return statistics.median(vals) if vals else 0.0


@dataclass
class Workload:
    name: str
    input_bytes: int
    tools: list
    rounds: int = 0  # 0: the run's number of rounds


SHORT_RUN = 0.2  # seconds


def run_workload(wl, rounds, slow_seconds):
    rows = [Row(wl.name, t.name, wl.input_bytes, t.ours) for t in wl.tools]
    n = len(wl.tools)
    rounds = wl.rounds or rounds
    skip = set()
    log(f"\n== {wl.name}: {', '.join(t.name for t in wl.tools)}")

    def short():
        # Runs of a few tens of milliseconds scatter widely on a busy machine:
        # such a workload gets up to three times the rounds.
        return all(row.samples and statistics.median(s.seconds for s in row.samples) < SHORT_RUN
                   for row in rows)

    r = 0
    while r < rounds or (r < 3 * rounds and short()):
        order = [(i + r) % n for i in range(n)]
        for i in order:
            if i in skip:
                continue
            tool, row = wl.tools[i], rows[i]
            sample, problem = tool.run()
            if problem:
                row.problems.append(problem)
                log(f"   {tool.name}: PROBLEM: {problem}")
            if sample.status == 0 and sample.seconds == sample.seconds:
                row.samples.append(sample)
            if sample.seconds > slow_seconds and r + 1 >= 3:
                skip.add(i)
                row.note = f"slow: {len(row.samples)} runs"
        line = "  ".join(f"{t.name} {rows[i].samples[-1].seconds:.3f}"
                         for i, t in enumerate(wl.tools) if rows[i].samples)
        log(f"   round {r + 1}: {line}")
        r += 1
    return rows
