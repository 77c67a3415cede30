// SPALTIER: turns a text table into a CSV table.
#include "run/driver.h"
#include "run/lifecycle.h"

int main(int argc, char** argv) { return spaltier::RunProgram(argc, argv, spaltier::RunDriver); }
