// Entry point of the runtime.
int main(int, char**) { return 0; }
