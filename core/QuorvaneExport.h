// What the library shows of itself: the names that other libraries of the platform may link
// against are marked QUORVANE_API; everything else stays inside the shared library.
#pragma once

#define QUORVANE_API __attribute__((visibility("default")))
// For the library's own helpers: kept out of the export table even if the build default changes.
#define QUORVANE_INTERNAL __attribute__((visibility("hidden")))
