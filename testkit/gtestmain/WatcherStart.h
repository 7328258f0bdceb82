// GoogleTest on Windows starts a watcher thread for the main thread the
// first time a test uses its per-thread state (the first SCOPED_TRACE or
// failed assertion), which can be a few milliseconds before the program
// ends. Under Wine 8 a process that ends while one of its threads is still
// being set up by the system can die with SIGSEGV after its last output.
// So the test programs start that thread before their tests and wait until
// it runs its own code. Nothing to do elsewhere.
#pragma once

namespace testkit {

// Main thread, after InitGoogleTest and before RUN_ALL_TESTS.
void StartGoogleTestWatcher();

} // namespace testkit
