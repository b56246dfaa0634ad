#pragma once

#include "BenchWindow.h"

// The signed-in main window of bench_window (WindowBench.cpp), for the cases
// kept in other files of the program.
namespace mk {
class FirestoreService;
class MainWindow;
} // namespace mk

namespace mk::bench {

// The window over a database file of `tasks` tasks, built on first use and
// kept for every case of that size.
MainWindow& benchWindow(int tasks);
// The store the window shows.
FirestoreService& benchStore(int tasks);

} // namespace mk::bench
