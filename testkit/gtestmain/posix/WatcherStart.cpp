#include "../WatcherStart.h"

// GoogleTest keeps its per-thread state in the system's thread-local
// storage here: no thread of its own.
void testkit::StartGoogleTestWatcher() {}
