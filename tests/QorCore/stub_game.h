#pragma once
// A small game that drives the application shell in tests: its three hooks,
// a logger of every event at priority 500 and the catch-all at 10000.
#include <functional>
#include <string>
#include <vector>

class VEvent;

namespace StubGame {
extern std::vector<std::string> gLog;
extern int gShutdowns;
extern std::string gHotspotBytes;  // a hotspot file loaded at start, when set
extern bool gQuitAtInit;           // quit after the first frame
extern bool gEndlessPosting;       // post a new event in every pass
extern int gStyle;                 // the main frame's style flags seen
extern bool gHadOutputFrame;
// A test's own additions: run at the end of InitApplication, offered every
// event at priority 400 (before the logger), and run first at shutdown.
extern std::function<void()> gOnInit;
extern std::function<void(VEvent &)> gOnEvent;
extern std::function<void()> gOnShutdown;
void Reset();
}  // namespace StubGame
