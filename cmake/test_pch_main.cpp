// The program that owns the test programs' precompiled headers; it is built
// only for them and never run.
int main() { return 0; }
