// SPDX-License-Identifier: MIT
// cfgprobe: the same check as rtuinit, built on its own over the rtuinit object.
#include "frontend.h"

int main(int argc, char **argv) { return RunLoaderFrontEnd(argc, argv); }
