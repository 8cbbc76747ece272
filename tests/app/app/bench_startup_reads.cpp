// The signed-in floor of the start-up benchmark: a plain window of the program's size that makes the
// dashboard's reads (BENCH_FLOOR_READS, with BENCH_FLOOR_ANON_KEY and BENCH_FLOOR_TOKEN), shows their
// answers, and ends the process right after the frame that shows them.
#include "dashboard_floor.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    dashboard_floor::Window window(qgetenv("BENCH_FLOOR_ANON_KEY"), qgetenv("BENCH_FLOOR_TOKEN"));
    window.show();
    window.load(dashboard_floor::readsFromEnvironment(), [] { _exit(0); });
    return QApplication::exec();
}
