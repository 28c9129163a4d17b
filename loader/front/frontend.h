// SPDX-License-Identifier: MIT
// Command-line entry shared by rtuinit and cfgprobe.
#ifndef LOADER_FRONTEND_H
#define LOADER_FRONTEND_H

// Loads the equipment file named by argv[1] into tables in their process-start state; the
// result is the process exit status, 0 or -1.
int RunLoaderFrontEnd(int argc, char **argv);

#endif
