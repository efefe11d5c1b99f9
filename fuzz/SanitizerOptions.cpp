// The fuzz build shares one sanitizer runtime between the program and the libraries it loads.
// clang links libFuzzer's C++ library ahead of that runtime, which the runtime's start-up check
// takes for a wrong order; the order is harmless here, since the C++ library defines none of the
// functions the runtime replaces.
// The runtime looks the function up by name, so it is exported from the program.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "verify_asan_link_order=0";
}
