/* The C host's window on the native engine: a TesviaHostWindow whose send
 * and post put the message into a queue that the window's own thread
 * works off; send waits until its message was handled (at once when called
 * on the window's thread), as SendMessage does. */
#include "CHostWindow.h"

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <TesviaEngineC.h>

typedef struct CMessage {
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
    int handled;  /* set by the window thread; a sender waits for it */
    int posted;   /* freed by the window thread after handling */
    struct CMessage* next;
} CMessage;

struct CHostWindow {
    TesviaHostWindow engine;  /* first: what TesviaInit takes */
    CHostMessageHandler handler;
    void* user;
    pthread_t thread;
    pthread_mutex_t lock;     /* guards the queue, closing and each handled flag */
    pthread_cond_t changed;
    CMessage* head;
    CMessage* tail;
    int closing;
};

static pthread_mutex_t g_hostLock = PTHREAD_MUTEX_INITIALIZER;

void HostLock(void) { pthread_mutex_lock(&g_hostLock); }
void HostUnlock(void) { pthread_mutex_unlock(&g_hostLock); }

static int OnWindowThread(void* user)
{
    CHostWindow* window = (CHostWindow*)user;
    return pthread_equal(pthread_self(), window->thread);
}

static void Push(CHostWindow* window, CMessage* message)
{
    message->next = NULL;
    if (window->tail)
        window->tail->next = message;
    else
        window->head = message;
    window->tail = message;
    pthread_cond_broadcast(&window->changed);
}

static intptr_t Send(void* user, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    CHostWindow* window = (CHostWindow*)user;
    CMessage message = {msg, wParam, lParam, 0, 0, NULL};
    if (OnWindowThread(window)) {
        window->handler(window->user, msg, wParam, lParam);
        return 0;
    }
    pthread_mutex_lock(&window->lock);
    Push(window, &message);
    while (!message.handled)
        pthread_cond_wait(&window->changed, &window->lock);
    pthread_mutex_unlock(&window->lock);
    return 0;
}

static int Post(void* user, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    CHostWindow* window = (CHostWindow*)user;
    CMessage* message = (CMessage*)malloc(sizeof *message);
    if (!message)
        return 0;
    message->msg = msg;
    message->wParam = wParam;
    message->lParam = lParam;
    message->handled = 0;
    message->posted = 1;
    pthread_mutex_lock(&window->lock);
    Push(window, message);
    pthread_mutex_unlock(&window->lock);
    return 1;
}

static void* Loop(void* user)
{
    CHostWindow* window = (CHostWindow*)user;
    pthread_mutex_lock(&window->lock);
    for (;;) {
        CMessage* message = window->head;
        if (!message) {
            if (window->closing)
                break;
            pthread_cond_wait(&window->changed, &window->lock);
            continue;
        }
        window->head = message->next;
        if (!window->head)
            window->tail = NULL;
        pthread_mutex_unlock(&window->lock);
        window->handler(window->user, message->msg, message->wParam, message->lParam);
        pthread_mutex_lock(&window->lock);
        if (message->posted) {
            free(message);
        } else {
            message->handled = 1;
            pthread_cond_broadcast(&window->changed);
        }
    }
    pthread_mutex_unlock(&window->lock);
    return NULL;
}

CHostWindow* HostWindowOpen(CHostMessageHandler handler, void* user)
{
    CHostWindow* window = (CHostWindow*)calloc(1, sizeof *window);
    if (!window)
        return NULL;
    window->engine.send = Send;
    window->engine.post = Post;
    window->engine.isWindowThread = OnWindowThread;
    window->engine.userData = window;
    window->handler = handler;
    window->user = user;
    pthread_mutex_init(&window->lock, NULL);
    pthread_cond_init(&window->changed, NULL);
    /* The thread id is written before any message can arrive: nothing is
     * sent to the window before TesviaInit, which comes after this. */
    if (pthread_create(&window->thread, NULL, Loop, window) != 0) {
        free(window);
        return NULL;
    }
    return window;
}

void* HostWindowHandle(CHostWindow* window) { return &window->engine; }

void HostWindowClose(CHostWindow* window)
{
    pthread_mutex_lock(&window->lock);
    window->closing = 1;
    pthread_cond_broadcast(&window->changed);
    pthread_mutex_unlock(&window->lock);
    pthread_join(window->thread, NULL);
    pthread_cond_destroy(&window->changed);
    pthread_mutex_destroy(&window->lock);
    free(window);
}

struct CHostEvent {
    pthread_mutex_t lock;
    pthread_cond_t set;
    int isSet;
};

CHostEvent* HostEventNew(void)
{
    CHostEvent* event = (CHostEvent*)calloc(1, sizeof *event);
    if (!event)
        return NULL;
    pthread_mutex_init(&event->lock, NULL);
    pthread_cond_init(&event->set, NULL);
    return event;
}

void HostEventSet(CHostEvent* event)
{
    pthread_mutex_lock(&event->lock);
    event->isSet = 1;
    pthread_cond_broadcast(&event->set);
    pthread_mutex_unlock(&event->lock);
}

int HostEventWait(CHostEvent* event, unsigned milliseconds)
{
    struct timespec until;
    int set;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&event->lock);
    while (!event->isSet)
        if (pthread_cond_timedwait(&event->set, &event->lock, &until) != 0)
            break;
    set = event->isSet;
    pthread_mutex_unlock(&event->lock);
    return set;
}

void HostEventFree(CHostEvent* event)
{
    pthread_cond_destroy(&event->set);
    pthread_mutex_destroy(&event->lock);
    free(event);
}
