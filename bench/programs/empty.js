// An empty program: the runner subtracts its time (the start of node) from every run.
