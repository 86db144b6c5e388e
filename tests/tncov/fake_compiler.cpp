// Stands in for tnc1: appends its arguments to $FAKE_LOG (one line per run,
// separated by '|'), fails when $FAKE_FAIL is set, and otherwise writes the
// file $FAKE_LINES names into its -o file as the line list.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (FILE* log = fopen(getenv("FAKE_LOG"), "a")) {
    for (int i = 0; i < argc; ++i) fprintf(log, "%s%s", i ? "|" : "", i ? argv[i] : "tnc1");
    fputc('\n', log);
    fclose(log);
  }
  if (getenv("FAKE_FAIL")) return 1;
  const char* lines = getenv("FAKE_LINES");
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "-o") != 0) continue;
    FILE* out = fopen(argv[i + 1], "w");
    FILE* in = lines ? fopen(lines, "r") : nullptr;
    for (int c; in && out && (c = fgetc(in)) != EOF;) fputc(c, out);
    if (in) fclose(in);
    if (out) fclose(out);
  }
  return 0;
}
