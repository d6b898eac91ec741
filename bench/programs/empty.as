// An empty program: the runner subtracts its time (the shell start) from every run.
