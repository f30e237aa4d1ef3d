#pragma once
// Runs the game in the test's process on the built placeholder pack: the
// settings point at the pack and a private save folder, an input script
// drives it, the game trace records what it did, and a probe handler
// (priority 5000, between the cheat handler and the sink; 499 for the
// World's events) lets a test look at the game's state as events pass.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "shell/GameTrace.h"
#include "SRegistryKey.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "host/input.h"
#include "host/settings.h"
#include "../QorCore/qor_test_support.h"

namespace GameFixture {
inline std::function<void()> gAfterInit;
inline std::function<void()> gBeforeShutdown;
inline std::function<void(VEvent &)> gProbe;

class Probe : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (gProbe) gProbe(event);
        return 1;
    }
};
// The World scene (500) marks every application event 4000..4998 handled,
// so the probe sees those just before it (and every other event at 5000).
class WorldRangeProbe : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (gProbe && event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 >= 4000 &&
            static_cast<SAppEvent &>(event).mInt1 <= 4998)
            gProbe(event);
        return 1;
    }
};
inline Probe gProbeHandler;
inline WorldRangeProbe gWorldRangeProbe;
inline bool gProbeRegistered = false;

inline int32_t InitWithProbe() {
    int32_t ok = InitApplication();
    APIEvents::AddHandler(&gProbeHandler, 5000);
    APIEvents::AddHandler(&gWorldRangeProbe, 499);
    gProbeRegistered = true;
    if (gAfterInit) gAfterInit();
    return ok;
}

inline void ShutdownWithProbe() {
    if (gBeforeShutdown) gBeforeShutdown();
    if (gProbeRegistered && GetAppEventManager()) {
        APIEvents::RemoveHandler(&gProbeHandler);
        APIEvents::RemoveHandler(&gWorldRangeProbe);
    }
    gProbeRegistered = false;
    ShutdownApplication();
}
}  // namespace GameFixture

class GameTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        host_input_reset();
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        ResetSceneFactories();
        GameFixture::gAfterInit = nullptr;
        GameFixture::gBeforeShutdown = nullptr;
        GameFixture::gProbe = nullptr;
        SetSetting("Directories", "Asset1", Pack("pods").c_str());
        SetSetting("Directories", "SaveGame", (dir.path() + "/save").c_str());
        SetSetting("Engine", "Blackout", "no");
        GameTrace::Enable(true);
        GameTrace::Clear();
    }
    void TearDown() override {
        GameTrace::Enable(false);
        host_input_reset();
        ResetSceneFactories();
        SetSetting("Directories", "Asset1", nullptr);
        SetSetting("Directories", "SaveGame", nullptr);
        SetSetting("Engine", "CheatWord", nullptr);
        QorHostTest::TearDown();
    }

    static std::string Pack(const char *layout) {
        const char *root = std::getenv("SUMQUEST_PACK");
        return std::string(root ? root : "pack") + "/" + layout;
    }

    // value null removes the setting.
    static void SetSetting(const char *subkey, const char *name, const char *value) {
        SRegistryKey key;
        key.Open("TumboSQMD");
        host_settings *s = host_settings_open(nullptr);
        std::string path = key.GetKeyPath(subkey).c_str();
        if (value) host_settings_set_string(s, path.c_str(), name, value, std::strlen(value));
        else host_settings_remove(s, path.c_str(), name);
        host_settings_close(s);
    }

    // Runs the game with the input script; answers its exit status. A run
    // that ended before its script did (the game quit) leaves nothing of it
    // to the next run: the rest of the script and the input queued but not
    // taken are dropped first.
    int Run(const std::string &script) {
        host_input_reset();
        EXPECT_EQ(host_input_load_script_text(script.c_str()), 0);
        SetGameHooks({CreateScenes, GameFixture::InitWithProbe, GameFixture::ShutdownWithProbe});
        return AsbAppMain();
    }

    // After a fatal stop thrown out of the application: its shutdown, as the
    // process's end would have done it.
    static void EndStoppedApp() {
        if (gApp) {
            gApp->Shutdown();
            delete gApp;
            SetApp(nullptr);
        }
        ReleaseInstanceLock();
    }

    // The text of a trace line after its time stamp (the whole line when it
    // has none). The trace is read at every look of a long run, so this and
    // the readers below copy no line they do not return.
    static std::string_view TextOf(const std::string &line) {
        const char *text = line.c_str();
        while (*text == ' ') ++text;
        const char *space = std::strchr(text, ' ');
        return space ? std::string_view(space + 1) : std::string_view(line);
    }
    static bool StartsWith(std::string_view text, std::string_view prefix) {
        return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
    }
    // The trace lines without their time stamps, those that start with one
    // of the prefixes.
    static std::vector<std::string> Trace(const std::vector<std::string> &prefixes) {
        std::vector<std::string> out;
        for (const std::string &line : GameTrace::Lines()) {
            std::string_view text = TextOf(line);
            for (const std::string &p : prefixes)
                if (StartsWith(text, p)) {
                    out.emplace_back(text);
                    break;
                }
        }
        return out;
    }
    // How many trace lines start with the prefix.
    static size_t CountTrace(std::string_view prefix) {
        size_t count = 0;
        for (const std::string &line : GameTrace::Lines()) count += StartsWith(TextOf(line), prefix);
        return count;
    }
    // The time stamp of the first trace line equal to text, or -1.
    static long TimeOf(const std::string &text, size_t from = 0) {
        const auto &lines = GameTrace::Lines();
        for (size_t i = from; i < lines.size(); ++i)
            if (TextOf(lines[i]) == text) return std::strtol(lines[i].c_str(), nullptr, 10);
        return -1;
    }

    QorTempDir dir;
};

// The shell's own tests start in a stand-in Intro (its background shown,
// commands on at its 4007), so that they see the switch and the glue
// without the Intro's logo and title.
class ShellTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        SetSceneFactory(1, []() -> GameScene * { return new StandInScene("Intro", "in"); });
    }
};

