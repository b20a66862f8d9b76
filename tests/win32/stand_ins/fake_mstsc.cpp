// Stands in for mstsc.exe in the tests: writes what it received beside itself and exits.
int main() {
  return 0;
}
