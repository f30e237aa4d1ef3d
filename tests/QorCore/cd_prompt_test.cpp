// The "insert the disc" prompt answered OK until the folder appears. The boxes
// of this test binary go through the host's boxes as usual; after the second
// prompt the folder is made, as if the disc had been put in.
#include <filesystem>

#include "PBoxes.h"
#include "SResourceManager.h"
#include "host/box.h"
#include "host/fatal.h"
#include "qor_test_support.h"

namespace {
int gPrompts = 0;
std::string gFolderToMake;
}  // namespace

PBoxAnswer PShowMessageBox(const char *text, const char *title, PBoxButtons buttons, PBoxIcon) {
    host_box_answer a = host_box(title, text, buttons == kPBoxOKCancel ? HOST_BOX_OK_CANCEL : HOST_BOX_OK,
                                 HOST_BOX_ICON_INFO);
    if (std::string(text) == "Please insert CD-ROM" && ++gPrompts == 2)
        std::filesystem::create_directories(gFolderToMake);
    return a == HOST_ANSWER_OK ? kPBoxAnswerOK : kPBoxAnswerCancel;
}

void PFatalStop(const char *title, const char *text) { host_fatal(title, text); }

class CdPromptTest : public QorHostTest {};

TEST_F(CdPromptTest, OkOkThenTheFolderIsThere) {
    QorTempDir dir;
    gFolderToMake = dir / "CD/Garden";
    std::string name = dir / "CD/Garden";
    host_box_script_push(HOST_ANSWER_OK);
    host_box_script_push(HOST_ANSWER_OK);
    SResourceManager m;
    m.AddSearchPath(SString(name.c_str()));
    EXPECT_EQ(gPrompts, 2);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (auto &b : boxes) {
        EXPECT_EQ(b[0], "Application Alert");
        EXPECT_EQ(b[1], "Please insert CD-ROM");
        EXPECT_EQ(b[3], "ok");
    }
    ASSERT_EQ(m.GetActivePaths().GetCount(), 1);
    EXPECT_EQ(m.GetActivePaths().GetHead()->data->GetFullPath(), SString(name.c_str()));
}
