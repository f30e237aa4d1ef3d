/*
 * Drives SSceneManager through a small tree of scenes that write each entering and leaving to one
 * shared log. The fixture builds the same tree and empties the log before each test. A change of
 * scene is requested and then carried out over two ticks, and each tick's log is compared with the
 * expected steps. A last test looks up a scene that was not added to the tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SSceneManager.h"
#include "qor_test_support.h"

namespace {

std::vector<std::string> gLog;

class NamedScene : public VScene {
public:
    explicit NamedScene(std::string name) : name_(std::move(name)) {}
    void Serialize() override {}
    void Enter() override { gLog.push_back("enter " + name_); }
    void Leave() override { gLog.push_back("leave " + name_); }

private:
    std::string name_;
};

class SceneManagerTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        gLog.clear();
        root = new NamedScene("R");
        a = new NamedScene("A");
        b = new NamedScene("B");
        a1 = new NamedScene("A1");
        manager.AddScene(root, nullptr);
        manager.AddScene(a, root);
        manager.AddScene(b, root);
        manager.AddScene(a1, a);
    }
    // Requests scene, runs the first tick and answers what it did, then the
    // second tick's.
    std::pair<std::vector<std::string>, std::vector<std::string>> Change(VScene *scene) {
        manager.RequestScene(scene);
        // Cleared after the request, so the first list holds just what the tick did.
        gLog.clear();
        manager.Tick(nullptr);
        auto first = gLog;
        gLog.clear();
        manager.Tick(nullptr);
        return {first, gLog};
    }
    SSceneManager manager;
    NamedScene *root, *a, *b, *a1;
};

using Steps = std::vector<std::string>;

TEST_F(SceneManagerTest, ChangesLeaveLeafUpwardThenEnterRootDown) {
    manager.Tick(nullptr);
    EXPECT_TRUE(gLog.empty());
    struct Case {
        VScene *to;
        Steps first, second;
    } cases[] = {
        {nullptr, {}, {"enter R", "enter A", "enter A1"}},  // first change, to A1
        {nullptr, {"leave A1", "leave A"}, {"enter B"}},     // A1 to B
        {nullptr, {"leave B"}, {"enter A"}},                 // B to A
        {nullptr, {}, {"enter A1"}},                         // parent to child
        {nullptr, {"leave A1"}, {"enter A"}},                // child to its own parent
    };
    // targets[i] goes with cases[i], and the order matters because each change starts where the
    // last one ended. A1 and B share only R, so A1 and A leave in the first tick and B alone
    // enters in the second.
    VScene *targets[] = {a1, b, a, a1, a};
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto [first, second] = Change(targets[i]);
        EXPECT_EQ(first, cases[i].first) << "change " << i;
        EXPECT_EQ(second, cases[i].second) << "change " << i;
        EXPECT_EQ(manager.GetCurrentScene(), targets[i]);
    }
    gLog.clear();
    manager.Tick(nullptr);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(SceneManagerTest, ASceneOutsideTheTreeStops) {
    NamedScene stray("S");
    std::string title, text;
    EXPECT_FATAL_STOP(manager.FindNode(&stray), title, text);
    // The expected text includes the assert's line number, so moving that assert means changing
    // this string too.
    EXPECT_EQ(text, "Assert Failed: bFound == TRUE\nin SSceneManager line 108");
}

}  // namespace
