// SPDX-License-Identifier: MIT
// rtuinit: checks an equipment file by loading it.
#include "frontend.h"

int main(int argc, char **argv) { return RunLoaderFrontEnd(argc, argv); }
