/* A C caller of the statistics package: loads it, initializes it, calls Num, Max and Med,
 * reads the counter and finalizes, which reports the count on standard error. With
 * --no-unload it exits without finalizing or unloading; the report comes at exit. Exits
 * non-zero when a result is wrong. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef int32_t (*ArrayFn)(const int32_t*, int32_t);
typedef double (*MeanFn)(const int32_t*, int32_t);
typedef int32_t (*CountFn)(void);
typedef void (*Proc)(void);

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  Proc initialize = (Proc)dlsym(lib, "Initialize");
  Proc finalize = (Proc)dlsym(lib, "Finalize");
  ArrayFn num = (ArrayFn)dlsym(lib, "Num");
  ArrayFn max = (ArrayFn)dlsym(lib, "Max");
  MeanFn med = (MeanFn)dlsym(lib, "Med");
  CountFn llamadas = (CountFn)dlsym(lib, "Llamadas");
  if (!initialize || !finalize || !num || !max || !med || !llamadas) return 1;
  const int32_t values[] = {-5, -2, -9};
  initialize();
  if (num(values, 2) != 3 || max(values, 2) != -2 || med(values, 2) != -16.0 / 3.0) return 1;
  printf("Llamadas = %d\n", llamadas());
  fflush(stdout);
  if (argc == 3) return 0;
  finalize();
  dlclose(lib);
  return 0;
}
