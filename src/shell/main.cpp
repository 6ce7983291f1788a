// The program's entry: owns the terminal, the console, the film table and the member list.
int main() { return 0; }
