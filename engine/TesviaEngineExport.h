// Export macro of TesviaEngine's class interface. The engine's own sources
// define TESVIA_ENGINE_BUILD; hosts and module libraries see the imports.
#pragma once

#if defined(_WIN32)
#  if defined(TESVIA_ENGINE_BUILD)
#    define TESVIA_ENGINE_API __declspec(dllexport)
#  else
#    define TESVIA_ENGINE_API __declspec(dllimport)
#  endif
#else
#  define TESVIA_ENGINE_API __attribute__((visibility("default")))
#endif
