#pragma once

// For the start-up benchmark: when the environment variable
// TALLISK_STARTUP_PROBE is set, the first paint of a top-level window prints
// "first-paint-ns N" (N: the real-time clock in nanoseconds) to standard error,
// and with the value "exit" the application then quits. Does nothing otherwise.
void InstallStartupProbe();
