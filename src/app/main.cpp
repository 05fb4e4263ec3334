/*
 * Hands the process arguments to the application's start-up path and returns its exit code.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return plixta::app::run(argc, argv); }
