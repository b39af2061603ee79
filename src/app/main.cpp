/*
 * Hands the command line to RunKestrune and returns its result as the exit code.
 */
#include "app/program.h"

int main(int argc, char** argv) {
  return kestrune::RunKestrune(argc, argv);
}
