// The smallest useful host: builds values, has the engine write and read a
// call document, and catches an exception the engine throws. Prints
// "sdk host: ok" and exits with 0 when all of it worked.
#include <TesviaEngine.h>

#include <cstdio>
#include <string>

// The engine's target brings C++17, whatever standard the host asked for.
static_assert(__cplusplus >= 201703L, "Tesvia::Engine must bring C++17");

namespace {

int g_iFailures = 0;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++g_iFailures;
    }
}

} // namespace

int main()
{
    ASArray args;
    args.push_back(CASObject("Bells.mid"));
    args.push_back(CASObject(12.0));

    // The document is a string the engine allocates and the host keeps.
    std::string document;
    CFlexCall::BuildXML("addTrack", args, document);
    std::string name;
    ASArray back;
    Check(CFlexCallQueue::ParseFlexXML(document, name, back), "the engine reads back its own document");
    Check(name == "addTrack", "function name survives the round trip");
    std::string title;
    Check(back.size() == 2 && CUtilityFunc::GetASValue(back[0], title) && title == "Bells.mid",
          "string argument survives the round trip");

    bool caught = false;
    try {
        CASObject(args).GetObjectMap();
    } catch (const CBridgeException& e) {
        caught = std::string(e.what()) == "ASObject has no object map!";
    }
    Check(caught, "an exception thrown inside the engine reaches the host's catch");

    if (g_iFailures == 0)
        std::printf("sdk host: ok\n");
    return g_iFailures == 0 ? 0 : 1;
}
