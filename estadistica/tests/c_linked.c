/* A C program linked against the statistics package: it calls the functions and returns from
 * main without finalizing anything. The package is initialized with the program and finalized
 * at its end, so the call report appears once, after the program's own output. */
#include <stdint.h>
#include <stdio.h>

int32_t Num(const int32_t* first, int32_t highIndex);
int32_t Max(const int32_t* first, int32_t highIndex);
double Med(const int32_t* first, int32_t highIndex);
int32_t Llamadas(void);

int main(void) {
  const int32_t values[] = {-5, -2, -9};
  if (Num(values, 2) != 3 || Max(values, 2) != -2 || Med(values, 2) != -16.0 / 3.0) return 1;
  printf("Llamadas = %d\n", Llamadas());
  fflush(stdout);
  return 0;
}
