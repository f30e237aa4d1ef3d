// The resource manager: search paths, the cache, purges and the prompts.
#include <cstring>

#include "APIResources.h"
#include "SOSFile.h"
#include "SResourceManager.h"
#include "qor_test_support.h"

namespace {

// Copies the text out while the handle is locked, then gives the asset back so that its cache
// entry can be purged. A missing name is a fatal stop in FindAsset, so the handle is not tested
// for null.
std::string AssetText(SResourceManager &m, const char *name) {
    PMemHandle *h = m.FindAsset(SString(name));
    std::string text(static_cast<const char *>(PMemory::Lock(h)), static_cast<size_t>(PMemory::GetSize(h)));
    PMemory::Unlock(h);
    m.ReleaseAsset(h);
    return text;
}

// Writes a "Pod2" pod through the framework's own writer.
// "k7" and the like, for cache keys.
std::string Key(char prefix, size_t i) {
    std::string key(1, prefix);
    key.append(std::to_string(i));
    return key;
}

// Answers 0 when the pod is written and 1 when the pod file or an entry cannot be opened; SetUp
// asserts the 0.
int PodEntries(const std::string &podPath, const std::vector<std::pair<std::string, std::string>> &entries) {
    SOSFile file;
    if (!file.OpenQuietly(SString(podPath.c_str()), kVFileReadWrite)) return 1;
    {
        SPod pod(&file, kPodOpenCreate, kPodLayoutPod2);
        for (auto &[name, data] : entries) {
            // The entry object ends with each pass, before the next one is opened, and the pod
            // ends before the file it was built on.
            SPodFile entry(&pod);
            if (!entry.Open(SString(name.c_str()), kVFileWrite)) return 1;
            entry.Write(data.data(), static_cast<int32_t>(data.size()));
        }
    }
    return 0;
}

}  // namespace

// The name shared.txt exists in the assets folder, in Rain and in rd.pod, each time with other
// text, so the text read tells which search path answered.
class ResourceManagerTest : public QorHostTest {
protected:
    QorTempDir dir;
    SString Assets() const { return SString((dir / "Assets").c_str()); }
    void SetUp() override {
        QorHostTest::SetUp();
        dir.write("Assets/shared.txt", "from assets");
        dir.write("Assets/only.txt", "only here");
        dir.write("Assets/Rain/shared.txt", "from rain");
        ASSERT_EQ(PodEntries(dir / "Assets/rd.pod", {{"shared.txt", "from pod"}, {"cel0", "c0"}, {"cel1", "c1"}}), 0);
    }
};

TEST_F(ResourceManagerTest, CacheKeyChecksum) {
    EXPECT_EQ(SMemCache::KeyChecksum("abc"), 0xCA6598D0u);
    // 208 is 0xD0, the low byte of the checksum above.
    EXPECT_EQ(SMemCache::KeyBucket("abc"), 208);
    EXPECT_EQ(SMemCache::KeyChecksum(""), 0u);
}

TEST_F(ResourceManagerTest, LastAddedPathWins) {
    SResourceManager m;
    m.AddSearchPath(Assets());
    EXPECT_EQ(AssetText(m, "shared.txt"), "from assets");
    // "Rain" and "rd" are names inside the assets folder, so that folder has to be added first;
    // "rd" stands for rd.pod without its extension.
    m.AddSearchPath(SString("Rain"));
    EXPECT_EQ(AssetText(m, "SHARED.TXT"), "from rain");  // names are looked up ignoring case
    m.AddSearchPath(SString("rd"));
    EXPECT_EQ(AssetText(m, "shared.txt"), "from pod");
    EXPECT_EQ(AssetText(m, "only.txt"), "only here");
    EXPECT_EQ(m.GetPodEntryCount(SString("rd")), 3);
    EXPECT_EQ(m.GetPodEntryCount(SString("RD")), 0);  // exact name only
    EXPECT_EQ(m.GetPodEntryCount(SString("Rain")), 0);
    // The newest path sits at the head of the list, in keeping with its winning the lookups above.
    EXPECT_EQ(m.GetActivePaths().GetHead()->data->GetFullPath(), ConcatText(Assets(), "\\rd"));
    m.RemoveSearchPath(SString("rd"));
    m.RemoveSearchPath(SString("Rain"));
    // The pod's text read earlier does not answer here, because the cache goes by full path and
    // not by the bare name.
    EXPECT_EQ(AssetText(m, "shared.txt"), "from assets");
    EXPECT_EQ(m.GetParkedPaths().GetCount(), 0);
}

TEST_F(ResourceManagerTest, CachedAssetsAreSharedAndLocked) {
    SResourceManager m;
    m.AddSearchPath(Assets());
    PMemHandle *a = m.FindAsset(SString("only.txt"));
    PMemHandle *b = m.FindAsset(SString("only.txt"));
    EXPECT_EQ(a, b);
    SString key = ConcatText(Assets(), "\\only.txt");
    ASSERT_NE(m.GetCache().FindByKey(key), nullptr);
    // Each FindAsset adds a lock, a cache hit included, so each one needs its own ReleaseAsset.
    EXPECT_EQ(m.GetCache().FindByKey(key)->lockCount, 2);
    EXPECT_EQ(m.GetCache().Purge(1), 0);  // locked twice: not purged
    m.ReleaseAsset(a);
    EXPECT_EQ(m.GetCache().Purge(1), 0);  // still locked once
    m.ReleaseAsset(b);
    EXPECT_EQ(m.GetCache().GetUnlockedCount(), 1);
    m.ReleaseAsset(b);  // one release too many changes nothing
    EXPECT_EQ(m.GetCache().GetUnlockedCount(), 1);
    EXPECT_EQ(m.GetCache().Purge(1), 1);
    EXPECT_EQ(m.GetCache().GetEntryCount(), 0);
    EXPECT_EQ(m.GetCache().GetBytes(), 0);
}

TEST_F(ResourceManagerTest, PurgeSelections) {
    // Purge answers the bytes asked for, not the bytes freed. For 100 it drops the smallest entry
    // that covers the need alone, 150, and keeps 400. For 500 no single entry is enough, so 300 +
    // 150 + 80 = 530 go and 30 stays. For 600 the total of 560 falls short, so the answer is 0 and
    // nothing is dropped. The last case is an exact fit, with the sizes inserted out of order.
    struct Case {
        std::vector<int32_t> sizes;
        int32_t needed, answer;
        std::vector<int32_t> left;  // sizes still cached, sorted
    } cases[] = {
        {{30, 80, 150, 400}, 100, 100, {30, 80, 400}},
        {{30, 80, 150, 300}, 500, 500, {30}},
        {{30, 80, 150, 300}, 600, 0, {30, 80, 150, 300}},
        {{300, 30, 150, 80}, 150, 150, {30, 80, 300}},
    };
    for (const Case &c : cases) {
        SMemCache cache;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            std::string key = Key('k', i);
            PMemHandle *h = PMemory::AllocHandle(c.sizes[i], 0);
            cache.Insert(key.c_str(), h, c.sizes[i]);
            // Insert leaves the entry locked; without this release Purge would pass it over.
            cache.Release(h);
        }
        EXPECT_EQ(cache.Purge(c.needed), c.answer);
        std::vector<int32_t> left;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            if (const SMemCache::Entry *e = cache.FindByKey(Key('k', i).c_str())) left.push_back(e->size);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << "needed " << c.needed;
        int32_t bytes = 0;
        for (int32_t s : left) bytes += s;
        EXPECT_EQ(cache.GetBytes(), bytes);
        EXPECT_EQ(cache.GetUnlockedCount(), static_cast<int32_t>(left.size()));
    }
}

TEST_F(ResourceManagerTest, ManyUnlockedEntriesAreFine) {
    SMemCache cache;
    std::vector<PMemHandle *> handles;
    for (int i = 0; i < 5000; ++i) {
        PMemHandle *h = PMemory::AllocHandle(4, 0);
        cache.Insert(Key('e', static_cast<size_t>(i)).c_str(), h, 4);
        handles.push_back(h);
    }
    for (PMemHandle *h : handles) EXPECT_TRUE(cache.Release(h));
    EXPECT_EQ(cache.GetHighestUnlocked(), 5000);
    // 18000 of the 20000 bytes go, which is 4500 entries of 4 bytes.
    EXPECT_EQ(cache.Purge(4 * 4500), 4 * 4500);
    EXPECT_EQ(cache.GetEntryCount(), 500);
}

TEST_F(ResourceManagerTest, CacheLimitPurgesAndScavengerUsesIt) {
    SResourceManager m;
    m.AddSearchPath(Assets());
    m.ReleaseAsset(m.FindAsset(SString("only.txt")));    // 9 bytes
    m.ReleaseAsset(m.FindAsset(SString("shared.txt")));  // 11 bytes
    EXPECT_EQ(m.GetCache().GetBytes(), 20);
    m.SetCacheLimit(12);  // 8 bytes must go: the smallest entry that covers them alone
    EXPECT_EQ(m.GetCache().GetBytes(), 11);
    EXPECT_EQ(m.GetCache().GetLimit(), 12);
    // A load beyond the limit purges first: 9 + 11 > 12.
    m.ReleaseAsset(m.FindAsset(SString("only.txt")));
    // 20 - 12 = 8 bytes had to go and the 11-byte entry was the one there to drop, so just the 9
    // new bytes remain.
    EXPECT_EQ(m.GetCache().GetBytes(), 9);
    EXPECT_EQ(m.GetCache().GetEntryCount(), 1);
    // Scavenge is static, yet it empties the cache of the manager built above; this is the
    // function the memory layer is given as its scavenger.
    EXPECT_EQ(SResourceManager::Scavenge(1), 1);
    EXPECT_EQ(m.GetCache().GetEntryCount(), 0);
    // Nothing unlocked to make room: a broken invariant.
    PMemHandle *held = m.FindAsset(SString("only.txt"));
    std::string title, text;
    EXPECT_FATAL_STOP(m.FindAsset(SString("shared.txt")), title, text);
    // `held` keeps its 9 bytes locked, so the 11 new ones cannot be brought under the limit of 12.
    // Searching backwards from position 0 makes this a prefix test, which leaves the rest of the
    // message open.
    EXPECT_EQ(text.rfind("Assert Failed: result >= (trashSize - sMemPoolSize)", 0), 0u);
    m.ReleaseAsset(held);
}

TEST_F(ResourceManagerTest, ParkedPodPathLivesWhileAFileIsOpen) {
    SResourceManager m;
    m.AddSearchPath(Assets());
    m.AddSearchPath(SString("rd"));
    VFile *cel = m.FindFile(SString("cel1"));
    ASSERT_NE(cel, nullptr);
    char buf[2];
    m.RemoveSearchPath(SString("rd"));
    // Removing a path while a file from it is open moves the path to the parked list, and a purge
    // leaves it there until that file is released.
    EXPECT_EQ(m.GetParkedPaths().GetCount(), 1);
    m.PurgeInactivePaths();
    EXPECT_EQ(m.GetParkedPaths().GetCount(), 1);
    EXPECT_EQ(cel->Read(buf, 2), 2);  // the pod is still there to read from
    EXPECT_EQ(std::string(buf, 2), "c1");
    m.ReleaseFile(cel);
    m.PurgeInactivePaths();
    EXPECT_EQ(m.GetParkedPaths().GetCount(), 0);

    // Adding a parked path again takes it back.
    m.AddSearchPath(SString("rd"));
    VFile *again = m.FindFile(SString("cel0"));
    m.RemoveSearchPath(SString("rd"));
    m.AddSearchPath(SString("rd"));
    EXPECT_EQ(m.GetParkedPaths().GetCount(), 0);
    // The assets folder and "rd": the parked path came back as one entry, although a file from it
    // is still open.
    EXPECT_EQ(m.GetActivePaths().GetCount(), 2);
    m.ReleaseFile(again);
}

TEST_F(ResourceManagerTest, MissingNames) {
    SResourceManager m;
    m.AddSearchPath(Assets());
    host_box_script_push(HOST_ANSWER_OK);
    // A missing file is an alert and a null answer here, while FindAsset below stops the program
    // for the same cause.
    EXPECT_EQ(m.FindFile(SString("nothing.smk")), nullptr);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][0], "Application Alert");
    EXPECT_EQ(boxes[0][1], "Cannot find resource file:nothing.smk");

    std::string title, text;
    EXPECT_FATAL_STOP(m.FindAsset(SString("nothing.aif")), title, text);
    EXPECT_EQ(title, "Fatal Error, Program Must Abort");
    EXPECT_EQ(text, "Cannot find resource file:nothing.aif");

    // Both calls form one macro argument. The first adds the path; the second names the same
    // folder in other letter case and is stopped as a duplicate.
    EXPECT_FATAL_STOP(m.AddSearchPath(SString("Rain")); m.AddSearchPath(SString("rain")), title, text);
    EXPECT_EQ(text.rfind("Assert Failed: !foundPath", 0), 0u);
    dir.mkdir("Assets/Wood");
    EXPECT_FATAL_STOP(m.RemoveSearchPath(SString("Wood")), title, text);  // found, but not listed
    EXPECT_EQ(text, "Assert Failed: pCurr\nin TList line 317");
}

TEST_F(ResourceManagerTest, MissingFolderPromptCancelledIsFatal) {
    SResourceManager m;
    m.AddSearchPath(Assets());
    std::string title, text;
    // No scripted answer: the prompt takes Cancel.
    EXPECT_FATAL_STOP(m.AddSearchPath(SString("Snow")), title, text);
    // A box without a scripted answer counts as a test failure. Taking the count here also clears
    // it; otherwise the base TearDown would report it.
    EXPECT_EQ(host_take_test_failures(nullptr, 0), 1u);
    EXPECT_EQ(text, "Please insert CD-ROM : Can't find full path for Snow");
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "Please insert CD-ROM");
    EXPECT_EQ(boxes[0][3], "cancel");
}

namespace {
// A file that claims more bytes than it gives.
class ShortFile : public VFile {
public:
    int32_t Write(const void *, int32_t) override { return 0; }
    int32_t Read(void *buffer, int32_t count) override {
        int32_t n = count < 5 ? count : 5;
        std::memset(buffer, 'z', static_cast<size_t>(n));
        return n;
    }
    int32_t Open(const SString &, int32_t) override { return 1; }
    void Close() override {}
    int32_t Truncate() override { return 0; }
    int32_t Seek(int32_t, int32_t) override { return 0; }
    int32_t SeekToStart() override { return 0; }
    int32_t SeekToEnd() override { return 0; }
    int32_t Tell() override { return 0; }
    int32_t GetSize() override { return 10; }
    SString GetName() override { return SString("short"); }
    intptr_t GetNativeHandle() override { return 0; }
};
}  // namespace

TEST_F(ResourceManagerTest, ShortReadIsAnAlertAndNoEntry) {
    SResourceManager m;
    ShortFile file;
    host_box_script_push(HOST_ANSWER_OK);
    EXPECT_EQ(m.LoadIntoCache(file, SString("Assets\\short")), nullptr);
    EXPECT_EQ(m.GetCache().GetEntryCount(), 0);
    EXPECT_EQ(m.GetCache().GetBytes(), 0);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The alert joins its text directly to the key handed to LoadIntoCache, not to the file's own
    // name, "short".
    EXPECT_EQ(boxes[0][1], "Couldn't read fileAssets\\short");
}

TEST_F(ResourceManagerTest, TablesLoadThroughTheApi) {
    // The first line inside the braces names the columns, so two data rows remain, counted from 0:
    // row 1 is blue, with 9 under "x".
    dir.write("Assets/pos.txt", "{\r\n\"color\", \"x\",\r\n\"red\", \"12\",\r\n\"blue\", \"9\"\r\n}");
    SResourceManager m;
    gAPIResources.AddAssetPath(Assets());
    APICResourceList list;
    list.Load(SString("pos.txt"));
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.GetInt("x", 1), 9);
    // The list loads through the global API object, yet the entry turns up in `m`, so the API
    // works on the manager built above.
    EXPECT_EQ(m.GetCache().GetUnlockedCount(), 1);  // the asset was given back
    list.Load(SString("pos.txt"));
    EXPECT_STREQ(list.GetStr("color", 0), "red");
    list.Unload();
    EXPECT_EQ(list.GetRowCount(), 0);
    gAPIResources.RemoveSearchPath(Assets());
}
