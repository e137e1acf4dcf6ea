/* A library that exports something, but none of a web extension's entry points: the host must
 * refuse to mount it. */
__attribute__((visibility("default"))) int NotAnEntryPoint(void) {
  return 42;
}
