// What the DOS layer's runtime offers beyond platform.h, for its host tests.
// The runtime implements platform.h on the machine side (dos_machine.h) and
// touches no hardware itself, so it builds and runs on the host as well.
#pragma once

// The value in an environment block (entries "NAME=value\0", ended by an
// empty entry) for name, or nullptr. The name must match whole, case
// respected, and be followed at once by '='; the first match wins.
const char* find_entry(const char* block, const char* name);

// Forgets what the first lookup read of the environment, as a new run
// would start: for the host tests, which make many runs in one process.
void forget_environment();

// Writes what is still buffered. On a failed or short write, says so once
// on standard error and gives exit status 1; otherwise 0.
int end_output();
