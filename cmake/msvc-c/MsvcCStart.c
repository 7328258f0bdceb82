/* Start-up of a C program of the MSVC ABI that links no C runtime library of
 * its own, only msvcrt.dll's functions: the entry point reads the command
 * line as main's arguments, and leaves through exit() so that msvcrt
 * flushes the program's buffered output. */
#include <stdlib.h>

/* The compiler refers to this symbol from every object that uses floating
 * point; a C runtime library would define it. */
int _fltused = 0;

typedef struct {
    int newmode;
} TesviaStartInfo;

__declspec(dllimport) void __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expand,
                                   TesviaStartInfo* info);

int main(int argc, char** argv);

void mainCRTStartup(void)
{
    int argc = 0;
    char** argv = NULL;
    char** env = NULL;
    TesviaStartInfo info = {0};
    __getmainargs(&argc, &argv, &env, 0, &info);
    exit(main(argc, argv));
}
