/* The C host's window and the little it needs from its platform: a window
 * with a thread of its own that hands the engine's two messages to the
 * host, a lock, and events to wait on. Windows: a message-only window
 * (CHostWindowWin32.c); elsewhere the engine's TesviaHostWindow over a
 * message queue and a thread (CHostWindowPosix.c).
 *
 * Threads: every function may be called from any thread. The handler runs
 * on the window's thread, one message at a time. The window owns its
 * thread; close it only after TesviaStop. */
#ifndef C_HOST_WINDOW_H
#define C_HOST_WINDOW_H

#include <stdint.h>

typedef struct CHostWindow CHostWindow;
typedef struct CHostEvent CHostEvent;

/* Handles one message on the window's thread. */
typedef void (*CHostMessageHandler)(void* user, unsigned msg, uintptr_t wParam, intptr_t lParam);

/* Returns once the window's thread handles messages; null on failure. */
CHostWindow* HostWindowOpen(CHostMessageHandler handler, void* user);
/* What TesviaInit takes: the HWND, or the window's TesviaHostWindow. */
void* HostWindowHandle(CHostWindow* window);
/* Handles what is still queued, then ends the thread and frees the window. */
void HostWindowClose(CHostWindow* window);

/* One process-wide lock for the host's own records. */
void HostLock(void);
void HostUnlock(void);

/* A manual-reset event: set once, seen by every wait after. */
CHostEvent* HostEventNew(void);
void HostEventSet(CHostEvent* event);
/* 1 when set within `milliseconds`, 0 otherwise. */
int HostEventWait(CHostEvent* event, unsigned milliseconds);
void HostEventFree(CHostEvent* event);

#endif
