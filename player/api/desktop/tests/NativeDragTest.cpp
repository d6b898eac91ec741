// Drag and drop from script on the desktop: NativeDragManager's inert
// answers and refusals, NativeDragOptions, and JSClipboard's types, drop
// effects and data over a private Clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Each test builds one script as a string, runs it in the launched host and compares the whole
// trace, one vector entry per trace call.
class NativeDrag : public testing::LaunchedHost {
protected:
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.desktop.*;\nimport zarvel.display.*;\n" + source);
    }
    // Traces the value the call returns, or the error's id and message if it throws. The snippet
    // ends in a newline so that several can be joined with + inside one script.
    static std::string attempt(const std::string& call) {
        return "try { trace(" + call + "); } catch (e:Error) { trace(e.errorID, e.message); }\n";
    }
};

// Assigning COPY to dropAction leaves it at "none", and a doDrag with valid arguments returns
// without a drag: isDragging stays false. The null checks still run, and each names the parameter
// it refuses.
TEST_F(NativeDrag, TheManagerIsInert) {
    EXPECT_EQ(run("trace(NativeDragManager.isSupported, NativeDragManager.isDragging, NativeDragManager.dragInitiator);\n"
                  "NativeDragManager.dropAction = NativeDragActions.COPY; trace(NativeDragManager.dropAction);\n" +
                  attempt("NativeDragManager.acceptDragDrop(null)") +
                  attempt("NativeDragManager.doDrag(new Sprite(), null)") +
                  "NativeDragManager.doDrag(new Sprite(), new Clipboard()); trace(NativeDragManager.isDragging);\n"
                  "trace(new NativeDragOptions());\n"),
              (Lines{"false false null", "none", "2007 Parameter target must be non-null.",
                     "2007 Parameter clipboard must be non-null.", "false",
                     "[NativeDragOptions allowCopy=true,allowMove=true,allowLink=true]"}));
}

// Unknown names leave the effects as they were: 'sideways' keeps copyLink and 'fly' keeps move. A
// URI list of two addresses is refused with false, while a comment followed by one address is
// stored and read back without the comment. urisFromURIList does split two. The second
// JSClipboard, r, is made with both flags false over j's Clipboard, so its setData returns false
// and its clearData removes nothing: 'words' is still read afterwards.
TEST_F(NativeDrag, JSClipboardEffectsAndData) {
    // The doubled backslashes reach the script as \r\n escapes, so the line breaks arise inside
    // the script's own strings and don't split its source.
    EXPECT_EQ(run("var j:JSClipboard = new JSClipboard(true, true);\n"
                  "trace(j.effectAllowed, j.dropEffect);\n"
                  "j.effectAllowed = 'copyLink'; trace(j.effectAllowed, j.dragOptions.allowMove);\n"
                  "j.effectAllowed = 'sideways'; trace(j.effectAllowed);\n"
                  "j.dropEffect = 'move'; j.dropEffect = 'fly'; trace(j.dropEffect);\n"
                  "trace(j.setData(JSClipboard.URI_LIST_TYPE, 'http://a/\\r\\nhttp://b/'));\n"
                  "trace(JSClipboard.urisFromURIList('# c\\r\\nhttp://a/\\r\\nhttp://b/\\r\\n').join(' '));\n"
                  "trace(j.setData(JSClipboard.URI_LIST_TYPE, '# comment\\nhttp://a/x'),"
                  " j.getData(JSClipboard.URI_LIST_TYPE));\n"
                  "trace(j.setData(JSClipboard.TEXT_TYPE, 'words'), j.getData('text/plain'));\n"
                  "trace(j.setData('my/type', {v: 3}), j.getData('my/type').v);\n"
                  "trace(j.types.join(','));\n" +
                  attempt("j.setData(JSClipboard.TEXT_TYPE, 5)") +
                  "var r:JSClipboard = new JSClipboard(false, false, j.clipboard as Clipboard);\n"
                  "trace(r.setData('text/plain', 'x'), r.effectAllowed, r.dropEffect);\n"
                  "r.clearData('text/plain'); trace(r.getData('text/plain'));\n"),
              (Lines{"all none", "copyLink false", "copyLink", "move", "false", "http://a/ http://b/", "true http://a/x", "true words",
                     "true 3", "text/uri-list,text/plain,my/type",
                     "0 Data for text/plain must be of type String", "false all null", "words"}));
}

}  // namespace
}  // namespace tuvo
