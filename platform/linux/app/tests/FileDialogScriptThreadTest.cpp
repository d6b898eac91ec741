// The headless shell's answers to file dialogs: "choose-file" chooses the
// file of the next open dialog, "choose-save" the target of the next save,
// "choose-cancel" cancels one, and a dialog without an answer cancels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// "b" browses for a file, "s" saves a text; the events are traced.
const char kDialogDocument[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.net.*;\n"
    "  public class DialogDoc extends Sprite {\n"
    "    private var file:FileReference = new FileReference();\n"
    "    public function DialogDoc() {\n"
    "      for each (var t:String in ['select', 'cancel', 'complete'])\n"
    "        file.addEventListener(t, function(e:Event):void {\n"
    "          trace(e.type + (e.type == 'select' ? ' ' + file.name : ''));\n"
    "        });\n"
    "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
    "        if (e.keyCode == 66) file.browse();\n"
    "        if (e.keyCode == 83) file.save('saved text', 'out.txt');\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

const char kDialogMovie[] = "movie width=40 height=40 rate=10 version=51 class=DialogDoc\nframe\n";

// A temporary directory for one test, removed when the object goes out of scope, which also
// happens when an ASSERT returns early. Declare it before whatever uses its files, so that it is
// destroyed after them.
struct Folder {
    Folder() {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal. It returns a pointer into that array, and path takes a copy before the
        // array is gone.
        char pattern[] = "/tmp/tuvo-dialogs-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

TEST(FileDialogScriptThread, AnswersGoToTheDialogsInOrder) {
    Folder folder;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script offers it to a dialog.
    std::ofstream(folder.path + "/chosen.txt") << "12345";
    std::string saved = folder.path + "/saved.txt";
    testing::MovieFile movie(kDialogDocument, kDialogMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    // Each answer is queued before the key that opens its dialog. The first b takes chosen.txt,
    // the second takes the cancel, and the third finds nothing queued. The frames after each key
    // leave time for that dialog's events before the next step.
    std::string script = "frames 2\nchoose-file " + folder.path + "/chosen.txt\nkey b\nframes 3\n"
                         "choose-cancel\nkey b\nframes 3\nkey b\nframes 3\n"
                         "choose-save " + saved + "\nkey s\nframes 6\n";
    testing::runHeadlessScriptText(*driver, script.c_str());
    // The two cancels look alike, one queued and one from the unanswered dialog. The save reports
    // saved.txt, the chosen target, not the suggested out.txt. Only the save completes, because
    // the program never loads the file it browsed for.
    EXPECT_EQ(driver->takeTrace(), (Lines{"select chosen.txt", "cancel", "cancel", "select saved.txt", "complete"}));
    // A file that was never written reads as an empty string here, so the comparison fails then
    // too.
    std::ifstream in(saved);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "saved text");
}

TEST(FileDialogScriptThread, ActionsParse) {
    std::vector<HeadlessAction> actions;
    std::string error;
    ASSERT_TRUE(parseHeadlessScript("choose-file /a/c.txt\nchoose-save x\nchoose-cancel\n", actions, error)) << error;
    // This has to be an ASSERT: the checks below index the vector.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].kind, HeadlessAction::ChooseFile);
    EXPECT_EQ(actions[0].path, "/a/c.txt");
    EXPECT_EQ(actions[2].kind, HeadlessAction::ChooseCancel);
    // The argument count is strict both ways: a word after choose-cancel is refused, and so is
    // choose-file without a path.
    EXPECT_FALSE(parseHeadlessScript("choose-cancel now\n", actions, error));
    EXPECT_FALSE(parseHeadlessScript("choose-file\n", actions, error));
}

}  // namespace
}  // namespace tuvo
