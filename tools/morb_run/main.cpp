/*
 * Passes the command line to the runner and returns its exit status.
 */
#include "tools/morb_run/runner.h"

int main(int argc, char** argv) { return morbrun::Main(argc, argv); }
