/* Drives the movie stand-in through its C functions alone, as a C host of
 * any compiler does: builds a graph, answers requests written by hand and
 * checks the answers, takes the movie's calls through a sink. Prints one
 * line per failed check and "movie probe: ok" at the end when none failed.
 * Built by MinGW gcc in C mode, by clang for the MSVC ABI, and natively. */
#include <stdio.h>
#include <string.h>

#include "TestMovieC.h"

static int failures = 0;

static void Check(int ok, const char* what, const char* detail)
{
    if (!ok) {
        ++failures;
        printf("FAILED: %s: %s\n", what, detail ? detail : "");
    }
}

static char answer[4096];

static const char* Ask(TesviaTestMovie* movie, const char* xml)
{
    const size_t n = TesviaTestMovie_Answer(movie, xml, strlen(xml), answer, sizeof answer);
    Check(n < sizeof answer, "answer fits", xml);
    return answer;
}

/* Stage.add(a, b, fn): the sum of two numbers, and a call of native function
 * fn with every kind of value. */
static void TESVIA_TEST_MOVIE_CALL Add(void* user, TesviaTestMovieCall* call)
{
    char a[64], b[64], fn[32], sum[96];
    double x = 0, y = 0;
    (void)user;
    TesviaTestMovieCall_Arg(call, 0, a, sizeof a);
    TesviaTestMovieCall_Arg(call, 1, b, sizeof b);
    if (TesviaTestMovieCall_ArgCount(call) != 3 || sscanf(a, "<number>%lf", &x) != 1 ||
        sscanf(b, "<number>%lf", &y) != 1 ||
        TesviaTestMovieCall_ArgFunction(call, 2, fn, sizeof fn) == 0) {
        TesviaTestMovieCall_ReturnError(call, "add needs two numbers and a function");
        return;
    }
    TesviaTestMovie_InvokeNative(TesviaTestMovieCall_Movie(call), fn,
                                 "<true/><number>7</number><number>2.5</number>"
                                 "<string>a&amp;b</string>"
                                 "<array><property id=\"0\"><number>1</number></property></array>"
                                 "<object><property id=\"k\"><string>v</string></property></object>");
    sprintf(sum, "<number>%g</number>", x + y);
    TesviaTestMovieCall_Return(call, sum);
}

static void TESVIA_TEST_MOVIE_CALL Spawn(void* user, TesviaTestMovieCall* call)
{
    uint32_t child = TesviaTestMovie_NewObject(TesviaTestMovieCall_Movie(call), (const char*)user);
    TesviaTestMovieCall_ReturnObject(call, child);
}

static char delivered[4096];
static int32_t deliveredFlashID;
static int deliveries;

static void TESVIA_TEST_MOVIE_CALL TakeCall(void* user, const char* xml, size_t length,
                                            int32_t flashID)
{
    (void)user;
    ++deliveries;
    deliveredFlashID = flashID;
    if (length >= sizeof delivered)
        length = sizeof delivered - 1;
    memcpy(delivered, xml, length);
    delivered[length] = '\0';
}

int main(void)
{
    char text[512];
    uint32_t root;
    TesviaTestMovie* movie = TesviaTestMovie_Create(5, "probe");
    Check(movie != NULL, "create", NULL);
    if (!movie)
        return 1;
    Check(TesviaTestMovie_SetDelivery(movie, TakeCall, NULL, NULL) == TESVIA_TEST_MOVIE_OK,
          "delivery", NULL);
    TesviaTestMovie_DescribeType(movie, "Stage", "add,spawn,greet,fail", "title");
    TesviaTestMovie_DescribeType(movie, "Child", "", "x");
    TesviaTestMovie_SetMethod(movie, "Stage", "add", Add, NULL);
    TesviaTestMovie_SetMethod(movie, "Stage", "spawn", Spawn, (void*)"Child");
    Check(TesviaTestMovie_SetMethodResult(movie, "Stage", "greet", "<string>hello</string>") ==
              TESVIA_TEST_MOVIE_OK, "fixed result", NULL);
    TesviaTestMovie_DefineClass(movie, "Clip", "Child", NULL);
    root = TesviaTestMovie_NewObject(movie, "Stage");
    TesviaTestMovie_SetRoot(movie, root);
    Check(TesviaTestMovie_SetProperty(movie, root, "title", "<string>Main</string>") ==
              TESVIA_TEST_MOVIE_OK, "set property", NULL);

    /* The root comes with its type the first time. */
    Ask(movie, "<invoke name=\"getRoot\" returntype=\"xml\"><arguments></arguments></invoke>");
    Check(strstr(answer, "<property id=\"value\"><number>1</number></property>") &&
              strstr(answer, "<string>Stage</string>"), "getRoot", answer);

    TesviaTestMovie_FunctionXml("3", text, sizeof text);
    {
        char call[1024];
        sprintf(call, "<invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments><number>%u</number>"
                      "<string>add</string><array><property id=\"0\"><number>2</number></property>"
                      "<property id=\"1\"><number>3.5</number></property><property id=\"2\">%s</property>"
                      "</array></arguments></invoke>", (unsigned)root, text);
        Ask(movie, call);
    }
    Check(strstr(answer, "<arguments><number>5.5</number></arguments>") != NULL, "method answer", answer);
    Check(deliveries == 1 && deliveredFlashID == 5 &&
              strstr(delivered, "FABridge__invokeJSFunction") &&
              strstr(delivered, "<number>3</number>") && strstr(delivered, "a&amp;b") &&
              strstr(delivered, "<true/>") && strstr(delivered, "<number>2.5</number>") &&
              strstr(delivered, "<property id=\"k\"><string>v</string>"),
          "native call delivered", delivered);

    Ask(movie, "<invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments><number>1</number>"
               "<string>add</string><array></array></arguments></invoke>");
    Check(strstr(answer, "__FLASHERROR__||add needs two numbers and a function") != NULL,
          "error answer", answer);
    Ask(movie, "<invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments><number>1</number>"
               "<string>greet</string><array></array></arguments></invoke>");
    Check(strstr(answer, "<string>hello</string>") != NULL, "fixed answer", answer);
    Ask(movie, "<invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments><number>1</number>"
               "<string>spawn</string><array></array></arguments></invoke>");
    Check(strstr(answer, "<string>Child</string>") != NULL, "object answer", answer);
    Ask(movie, "<invoke name=\"getPropFromAS\" returntype=\"xml\"><arguments><number>1</number>"
               "<string>title</string></arguments></invoke>");
    Check(strstr(answer, "<string>Main</string>") != NULL, "property answer", answer);
    Ask(movie, "<invoke name=\"setPropInAS\" returntype=\"xml\"><arguments><number>1</number>"
               "<string>title</string><string>Next</string></arguments></invoke>");
    TesviaTestMovie_Property(movie, root, "title", text, sizeof text);
    Check(strcmp(text, "<string>Next</string>") == 0, "property set by request", text);
    Ask(movie, "<invoke name=\"create\" returntype=\"xml\"><arguments><string>Clip</string></arguments></invoke>");
    Check(strstr(answer, "<property id=\"value\"><number>3</number></property>") &&
              !strstr(answer, "newTypes"), "create answer", answer);

    Check(TesviaTestMovie_RequestCount(movie) == 8, "requests counted", NULL);
    TesviaTestMovie_RequestFunction(movie, 0, text, sizeof text);
    Check(strcmp(text, "getRoot") == 0, "request function", text);

    Check(TesviaTestMovie_Announce(movie) == TESVIA_TEST_MOVIE_OK && deliveries == 2 &&
              strstr(delivered, "FABridge__bridgeInitialized") && strstr(delivered, "probe"),
          "announce", delivered);

    Check(TesviaTestMovie_CallHost(movie, "ExecuteLocalFunction",
                                   "<string>CModule.Describe</string><number>5</number>") ==
              TESVIA_TEST_MOVIE_OK && deliveries == 3 &&
              strstr(delivered, "<invoke name=\"ExecuteLocalFunction\" returntype=\"xml\"><arguments>"
                                "<string>CModule.Describe</string><number>5</number></arguments>"),
          "host call", delivered);

    /* Refusals. */
    Check(TesviaTestMovie_SetProperty(movie, root, "title", "<number>1</number><number>2</number>") ==
              TESVIA_TEST_MOVIE_BAD_VALUE, "two values refused", NULL);
    Check(TesviaTestMovie_SetProperty(movie, root, "title", "<number>1") ==
              TESVIA_TEST_MOVIE_BAD_VALUE, "broken value refused", NULL);
    Check(TesviaTestMovie_InvokeNative(movie, "3", "<string>") == TESVIA_TEST_MOVIE_BAD_VALUE &&
              deliveries == 3, "broken arguments refused", NULL);
    Check(TesviaTestMovie_SetMethod(NULL, "Stage", "add", Add, NULL) ==
              TESVIA_TEST_MOVIE_BAD_ARGUMENT, "null movie refused", NULL);
    Check(TesviaTestMovie_OnRequest(movie, NULL, 4, 1) == TESVIA_TEST_MOVIE_BAD_ARGUMENT,
          "null text refused", NULL);
    Check(TesviaTestMovie_Create(1, NULL) == NULL, "null bridge name refused", NULL);
    Check(TesviaTestMovie_ObjectXml(7, NULL, 0) == strlen("<object><property id=\"type\"><number>1"
              "</number></property><property id=\"value\"><number>7</number></property></object>"),
          "measure only", NULL);

    TesviaTestMovie_Destroy(movie);
    if (failures)
        return 1;
    printf("movie probe: ok\n");
    return 0;
}
