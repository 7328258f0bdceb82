/* A module library written in C, reached by "ExecuteLocalFunction" through
 * the C form of its functions (TesviaC_<name>): it uses the engine's C
 * interface alone. */
#include <stdio.h>
#include <string.h>

#include "TesviaEngineC.h"

#if defined(_WIN32)
#define C_MODULE_FUNCTION __declspec(dllexport) void TESVIA_CALL
#else
#define C_MODULE_FUNCTION __attribute__((visibility("default"))) void
#endif

/* The kinds and values of the argument list as plain text, as
 * EchoModule.Describe gives them: "int:7|number:5|string:x". */
C_MODULE_FUNCTION TesviaC_Describe(TesviaValue args, TesviaModuleResult result)
{
    char text[512];
    size_t used = 0;
    size_t count = 0;
    size_t i;
    TesviaArrayLength(args, &count);
    text[0] = '\0';
    for (i = 0; i < count && used < sizeof text - 64; ++i) {
        TesviaValue item = 0;
        TesviaKind kind = TESVIA_NULL;
        int32_t integer = 0;
        double number = 0;
        const char* bytes = NULL;
        size_t length = 0;
        if (i)
            text[used++] = '|';
        TesviaArrayGet(args, i, &item);
        TesviaValueKind(item, &kind);
        if (kind == TESVIA_INT && TesviaValueGetInt(item, &integer) == TESVIA_OK)
            used += (size_t)sprintf(text + used, "int:%d", (int)integer);
        else if (kind == TESVIA_NUMBER && TesviaValueGetNumber(item, &number) == TESVIA_OK)
            used += (size_t)sprintf(text + used, "number:%g", number);
        else if (kind == TESVIA_STRING && TesviaValueGetString(item, &bytes, &length) == TESVIA_OK)
            used += (size_t)sprintf(text + used, "string:%.*s", (int)length, bytes);
        else
            used += (size_t)sprintf(text + used, "kind:%d", (int)kind);
        TesviaValueFree(item);
    }
    TesviaModuleSetResult(result, text, used);
}

/* What the engine refuses during a call: the lent list cannot be freed,
 * null text with a length and a made-up result are refused, and the text
 * set before stays. Result "kept" when every refusal came as expected. */
C_MODULE_FUNCTION TesviaC_Refusals(TesviaValue args, TesviaModuleResult result)
{
    int fine = 1;
    TesviaModuleSetResult(result, "kept", 4);
    fine &= TesviaValueFree(args) == TESVIA_E_BAD_HANDLE;
    fine &= TesviaModuleSetResult(result, NULL, 3) == TESVIA_E_NULL_ARGUMENT;
    fine &= TesviaModuleSetResult((TesviaModuleResult)&fine, "x", 1) == TESVIA_E_BAD_HANDLE;
    fine &= TesviaModuleSetResult(NULL, "x", 1) == TESVIA_E_NULL_ARGUMENT;
    if (!fine)
        TesviaModuleSetResult(result, "wrong", 5);
}

/* A text, then (NULL, 0): empty, so nothing goes to the window. */
C_MODULE_FUNCTION TesviaC_Cleared(TesviaValue args, TesviaModuleResult result)
{
    (void)args;
    TesviaModuleSetResult(result, "gone", 4);
    TesviaModuleSetResult(result, NULL, 0);
}
