// Calls a function by a name that the test program defines as well.
extern "C" {
int whose_answer() { return 1; }
int answer() { return whose_answer(); }
}
