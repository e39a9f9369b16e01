#pragma once

// Ends the event loop on SIGTERM, SIGINT and SIGHUP as if the program had been closed, so that
// what follows the loop (writing the settings) still runs. The handler only writes the
// signal's number into a pipe; the main thread reads it and leaves the loop with status
// 128 + the signal's number. The pipe is made once; each call puts the handlers in place again.
void QuitOnTerminationSignals();
