"""The benchmark harness that bench/run.py drives: one module for each job,
one per family of workloads under workloads/. bench/results/README.md says
which file holds what."""
