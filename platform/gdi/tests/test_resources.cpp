// A module that only carries resources (res/BITMAP/…), for the bitmap resource tests.
extern "C" __attribute__((visibility("default"))) int GdiTestResourcesVersion() {
  return 1;
}
