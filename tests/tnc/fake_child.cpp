// Stands in for tnc1 and tnasm: appends its arguments to $FAKE_LOG, one line
// per run with the arguments separated by '|' (then GLIBC_TUNABLES, when
// $FAKE_TUNABLES is set), writes its -o file, and fails when $FAKE_FAIL
// names it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* name = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
  if (FILE* log = fopen(getenv("FAKE_LOG"), "a")) {
    for (int i = 0; i < argc; ++i) fprintf(log, "%s%s", i ? "|" : "", i ? argv[i] : name);
    const char* tunables = getenv("GLIBC_TUNABLES");
    if (getenv("FAKE_TUNABLES")) fprintf(log, "|GLIBC_TUNABLES=%s", tunables ? tunables : "(unset)");
    fputc('\n', log);
    fclose(log);
  }
  const char* fail = getenv("FAKE_FAIL");
  if (fail && strcmp(fail, name) == 0) return 1;
  for (int i = 1; i + 1 < argc; ++i)
    if (strcmp(argv[i], "-o") == 0)
      if (FILE* out = fopen(argv[i + 1], "w")) fclose(out);
  return 0;
}
