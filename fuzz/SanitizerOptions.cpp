// The fuzz build shares one sanitizer runtime between the program and the libraries it loads.
// clang links libFuzzer's C++ library ahead of that runtime, which the runtime's start-up check
// takes for a wrong order; the order is harmless here, since the C++ library defines none of the
// functions the runtime replaces.
extern "C" const char* __asan_default_options() {
  return "verify_asan_link_order=0";
}
