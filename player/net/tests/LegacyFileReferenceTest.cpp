// The legacy FileReference (native class 2204) and FileReferenceList
// (2205), called through their dispatch functions as legacy content calls
// them: the dialog's answers (scripted), what the listeners hear through
// "broadcastMessage", the file's properties, the refusals that answer
// false, and an upload to a real HTTP server on loopback
// (http_test_server.py parses the multipart body with python's email
// parser).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CoreSettings.h"
#include "player/legacy/Raz1Date.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/net/tests/FileReferenceTestHost.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace legacy_file_test {

using testing::Lines;

constexpr uint32_t kFileClass = 2204;
constexpr uint32_t kListClass = 2205;
enum : uint32_t { kBrowse = 0, kUpload = 1, kDownload = 2, kCancel = 3, kConstruct = 200 };


std::string textOf(CorePlayer* player, Raz1Value v) { return testing::legacyText(player, v); }

// broadcastMessage(event, object, args...): the event and the arguments
// after the object; a list object as "[n]" (its fileList's length).
void recordBroadcast(Raz1NativeCall& call) {
    std::string line = textOf(call.player, call.arg(0));
    for (int32_t i = 2; i < call.argc; ++i)
        line += " " + textOf(call.player, call.args[i]);
    testing::legacyHeard->push_back(line);
}

// The class the content's library defines: its constructor hands the new
// object to the native part, as the class's own code does.
void fileReferenceClassInit(Raz1NativeCall& call) {
    Raz1Value self = call.thisValue;
    Raz1Value f;
    call.player->raz1()->makeNativeFunction(kFileClass, kConstruct, Raz1PlayerState::NativeFunctionKind::Plain, &f);
    call.player->raz1()->callMethod(f.object(), Raz1Value::undefined(), 1, &self);
}

class LegacyFileReference : public testing::LegacyContentHost<testing::FileReferenceHost> {
protected:
    Raz1Value call(uint32_t cls, Raz1Value self, uint32_t method, std::vector<Raz1Value> argv = {}) {
        return testing::callLegacyNative(player, cls, method, self, std::move(argv));
    }
    Raz1Value text(const char* t) { return player->raz1()->newString(t); }
    bool isTrue(Raz1Value v) { return v.isBoolean() && player->raz1()->toBoolean(v); }
    bool isFalse(Raz1Value v) { return v.isBoolean() && !player->raz1()->toBoolean(v); }
    void listen(Raz1Object* o) {
        Raz1Object* f = player->raz1()->newObject();
        f->setCallHandler(recordBroadcast);
        o->setMemberByName("broadcastMessage", Raz1Value::fromObject(f), 0);
    }
    // A file reference made by the native constructor, kept by the global
    // object under name.
    Raz1Object* newFile(const char* keptAs) {
        Raz1Object* o = player->raz1()->newObject();
        Raz1Value v = Raz1Value::fromObject(o);
        Raz1Value f;
        player->raz1()->makeNativeFunction(kFileClass, kConstruct, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        player->raz1()->callMethod(f.object(), Raz1Value::undefined(), 1, &v);
        EXPECT_EQ(o->kind(), kRaz1KindFileReference);
        listen(o);
        player->raz1()->currentGlobalObject()->setMemberByName(keptAs, v, 0);
        return o;
    }
    Raz1Object* kept(const char* name) {
        Raz1Value v;
        player->raz1()->getMemberByName(player->raz1()->currentGlobalObject(), name, &v, 0, nullptr);
        return v.object();
    }
    std::string member(Raz1Object* o, const char* name) {
        Raz1Value v;
        player->raz1()->getMemberByName(o, name, &v, 0, nullptr);
        return textOf(player, v);
    }
    Raz1Value filters(const std::vector<std::vector<const char*>>& entries) {
        Raz1Object* array = player->raz1()->newArray();
        for (const auto& e : entries) {
            Raz1Object* o = player->raz1()->newObject();
            const char* names[] = {"description", "extension", "macType"};
            for (size_t i = 0; i < e.size() && i < 3; ++i)
                if (e[i])
                    o->setMemberByName(names[i], text(e[i]), 0);
            array->push(Raz1Value::fromObject(o), 0);
        }
        return Raz1Value::fromObject(array);
    }
    // n frames of the file references' step; what the listeners heard.
    Lines heardAfter(int n) {
        frames(n);
        Lines out = lines;
        lines.clear();
        return out;
    }

    // Frames with the loads served between them until a line the
    // listeners heard starts with last, or the rounds run out (each waits
    // at most 10 ms for the transfer's thread); what they heard.
    Lines heardUntil(const std::string& last, int rounds = 3000) {
        for (int i = 0; i < rounds; ++i) {
            enterPlayer(player, [&] {
                announceStartedRequests(player, StartedRequests::Announce);
                fileReferencesOf(player).service();
            });
            networkRegistry().waitForWorkers(player, 10);
            enterPlayer(player, [&] {
                player->asyncMessages().process(1000);
                fileReferencesOf(player).waitForWorkers(10);
            });
            for (const std::string& line : lines)
                if (line.compare(0, last.size(), last) == 0) {
                    Lines out = lines;
                    lines.clear();
                    return out;
                }
        }
        Lines out = lines;
        lines.clear();
        return out;
    }

};

// browse opens the dialog with the filters; the choice arrives a frame
// later as "onSelect", and the properties then describe the chosen file.
TEST_F(LegacyFileReference, BrowseSelectsAFileAndReadsItsProperties) {
    std::string path = writeFile("notes.txt", "hello legacy");
    dialogs.answerOpen({path});
    legacy([&] {
        Raz1Object* f = newFile("f");
        EXPECT_EQ(member(f, "name"), "undefined");
        EXPECT_TRUE(isTrue(call(kFileClass, Raz1Value::fromObject(f), kBrowse,
                                {filters({{"Text", "*.txt;*.text"}, {"Data", "*.dat"}})})));
    });
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_FALSE(dialogs.asked()[0].multiple);
    ASSERT_EQ(dialogs.asked()[0].filters.size(), 2u);
    EXPECT_EQ(dialogs.asked()[0].filters[1].extension, "*.dat");
    EXPECT_EQ(heardAfter(3), Lines{"onSelect"});
    legacy([&] {
        Raz1Object* f = kept("f");
        EXPECT_EQ(member(f, "name"), "notes.txt");
        EXPECT_EQ(member(f, "type"), ".txt");
        EXPECT_EQ(member(f, "size"), "12");
        EXPECT_EQ(member(f, "creator"), "undefined");
        Raz1Value date;
        player->raz1()->getMemberByName(f, "modificationDate", &date, 0, nullptr);
        ASSERT_TRUE(date.isObject());
        EXPECT_EQ(date.object()->kind(), kRaz1KindDate);
        EXPECT_GT(legacyDateTime(date.object()), 1.6e12);
        // Read-only: a store changes nothing.
        f->setMemberByName("name", text("other.txt"), 0);
        EXPECT_EQ(member(f, "name"), "notes.txt");
    });
}

// A cancelled dialog is "onCancel"; without a dialog answer too.
TEST_F(LegacyFileReference, ACancelledBrowseIsHeardAsOnCancel) {
    dialogs.answerCancel();
    legacy([&] { EXPECT_TRUE(isTrue(call(kFileClass, Raz1Value::fromObject(newFile("f")), kBrowse))); });
    EXPECT_EQ(heardAfter(3), Lines{"onCancel"});
}

struct FilterCase {
    const char* name;
    std::vector<std::vector<const char*>> entries;
    bool accepted;
};

class LegacyFileFilters : public LegacyFileReference, public ::testing::WithParamInterface<FilterCase> {};

// Malformed filter arrays answer false and open no dialog.
TEST_P(LegacyFileFilters, BrowseChecksTheFilters) {
    const FilterCase& c = GetParam();
    legacy([&] {
        Raz1Value result = call(kFileClass, Raz1Value::fromObject(newFile("f")), kBrowse, {filters(c.entries)});
        EXPECT_EQ(isTrue(result), c.accepted);
        EXPECT_TRUE(result.isBoolean());
    });
    EXPECT_EQ(dialogs.asked().size(), c.accepted ? 1u : 0u);
}

std::vector<std::vector<const char*>> manyFilters(size_t n) {
    return std::vector<std::vector<const char*>>(n, std::vector<const char*>{"All", "*.*"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyFileFilters,
    ::testing::Values(FilterCase{"Plain", {{"Text", "*.txt"}}, true},
                      FilterCase{"AllWithMacTypes", {{"A", "*.a", "AAAA"}, {"B", "*.b", "BBBB"}}, true},
                      FilterCase{"Empty", {}, false},
                      FilterCase{"NoExtension", {{"Text", nullptr}}, false},
                      FilterCase{"EmptyDescription", {{"", "*.txt"}}, false},
                      FilterCase{"EmptyMacType", {{"A", "*.a", ""}}, false},
                      FilterCase{"MixedMacTypes", {{"A", "*.a", "AAAA"}, {"B", "*.b"}}, false},
                      FilterCase{"Max", manyFilters(1023), true},
                      FilterCase{"TooMany", manyFilters(1024), false}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// The refusals answer false: a second dialog while one is open, uploads
// before a file is chosen, a field name that is empty or "null", downloads
// with a name no file may have, and every method when the configuration
// disables both transfers.
TEST_F(LegacyFileReference, RefusalsAnswerFalse) {
    legacy([&] {
        Raz1Object* f = newFile("f");
        Raz1Value self = Raz1Value::fromObject(f);
        EXPECT_TRUE(isFalse(call(kFileClass, self, kUpload, {text("http://127.0.0.1:9/up")})));
        EXPECT_TRUE(isFalse(call(kFileClass, self, kDownload, {text("http://127.0.0.1:9/x.bin"), text("a/b")})));
        EXPECT_TRUE(isFalse(call(kFileClass, self, kDownload, {text("")})));
        // A plain object is no file reference: nothing happens.
        EXPECT_TRUE(call(kFileClass, Raz1Value::fromObject(player->raz1()->newObject()), kBrowse).isUndefined());
    });
    std::string path = writeFile("a.txt", "abc");
    dialogs.answerOpen({path});
    legacy([&] { EXPECT_TRUE(isTrue(call(kFileClass, Raz1Value::fromObject(kept("f")), kBrowse))); });
    EXPECT_EQ(heardAfter(3), Lines{"onSelect"});
    SecurityContext* remote = remoteContext();
    ASSERT_NE(remote, nullptr);
    legacy([&] {
        Raz1Value self = Raz1Value::fromObject(kept("f"));
        EXPECT_TRUE(isFalse(call(kFileClass, self, kUpload, {text("http://127.0.0.1:9/up"), text("")})));
        EXPECT_TRUE(isFalse(call(kFileClass, self, kUpload, {text("http://127.0.0.1:9/up"), text("null")})));
        CoreSettings& settings = player->globals()->settings();
        settings.fileUploadDisable = settings.fileDownloadDisable = true;
        // The application's own content is exempt; content of another
        // domain is refused.
        EXPECT_EQ(member(kept("f"), "name"), "a.txt");
        kept("f")->setSecurityContextOverride(remote);
        SecurityContextScope scope(player, remote);
        EXPECT_TRUE(isFalse(call(kFileClass, self, kBrowse)));
        // The properties too.
        EXPECT_TRUE(isFalse(call(kFileClass, self, 300)));
    });
    EXPECT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(heardAfter(2), Lines{});
}

// postData keeps its last usable text: an empty text or "null" leaves it.
TEST_F(LegacyFileReference, PostDataIgnoresEmptyTexts) {
    legacy([&] {
        Raz1Object* f = newFile("f");
        EXPECT_EQ(member(f, "postData"), "undefined");
        f->setMemberByName("postData", text("a=1&b=2"), 0);
        f->setMemberByName("postData", text(""), 0);
        f->setMemberByName("postData", text("null"), 0);
        EXPECT_EQ(member(f, "postData"), "a=1&b=2");
    });
}

// An upload of a URL that is no http one is "onIOError"; a download URL
// the sandbox refuses is "onSecurityError" with its text.
TEST_F(LegacyFileReference, BadAndRefusedUrlsAreBroadcast) {
    dialogs.answerOpen({writeFile("u.txt", "abc")});
    legacy([&] { call(kFileClass, Raz1Value::fromObject(newFile("f")), kBrowse); });
    EXPECT_EQ(heardAfter(3), Lines{"onSelect"});
    legacy([&] {
        Raz1Value self = Raz1Value::fromObject(kept("f"));
        EXPECT_TRUE(isFalse(call(kFileClass, self, kUpload, {text("ftp://127.0.0.1/up")})));
        EXPECT_TRUE(isFalse(call(kFileClass, self, kDownload, {text("javascript:alert(1)")})));
    });
    EXPECT_EQ(lines, (Lines{"onIOError", "onSecurityError securitySandboxError"}));
}

// A list's browse fills "fileList" with file references of the content's
// class, one per chosen path, and broadcasts "onSelect" with the list.
TEST_F(LegacyFileReference, AListBrowseFillsTheFileList) {
    std::string a = writeFile("one.txt", "1");
    std::string b = writeFile("two.bin", "22");
    dialogs.answerOpen({a, b});
    legacy([&] {
        Raz1Object* global = player->raz1()->currentGlobalObject();
        Raz1Object* zarvel = player->raz1()->newObject();
        Raz1Object* net = player->raz1()->newObject();
        global->setMemberByName("zarvel", Raz1Value::fromObject(zarvel), 0);
        zarvel->setMemberByName("net", Raz1Value::fromObject(net), 0);
        Raz1Object* cls = player->raz1()->createLegacyClass(fileReferenceClassInit, 0, nullptr);
        net->setMemberByName("FileReference", Raz1Value::fromObject(cls), 0);
        Raz1Object* list = player->raz1()->newObject();
        listen(list);
        global->setMemberByName("list", Raz1Value::fromObject(list), 0);
        EXPECT_TRUE(isTrue(call(kListClass, Raz1Value::fromObject(list), kBrowse, {filters({{"Any", "*.*"}})})));
        Raz1Value fileList;
        player->raz1()->getMemberByName(list, "fileList", &fileList, 0, nullptr);
        ASSERT_TRUE(fileList.isObject());
        EXPECT_EQ(fileList.object()->getLength(), 0);
    });
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_TRUE(dialogs.asked()[0].multiple);
    EXPECT_EQ(heardAfter(3), Lines{"onSelect"});
    legacy([&] {
        Raz1Value fileList;
        player->raz1()->getMemberByName(kept("list"), "fileList", &fileList, 0, nullptr);
        ASSERT_TRUE(fileList.isObject());
        ASSERT_EQ(fileList.object()->getLength(), 2);
        Raz1Value second;
        fileList.object()->getElement(1, &second);
        ASSERT_TRUE(second.isObject());
        EXPECT_EQ(second.object()->kind(), kRaz1KindFileReference);
        EXPECT_EQ(member(second.object(), "name"), "two.bin");
        EXPECT_EQ(member(second.object(), "size"), "2");
    });
    // A cancelled second browse is "onCancel".
    legacy([&] { EXPECT_TRUE(isTrue(call(kListClass, Raz1Value::fromObject(kept("list")), kBrowse))); });
    EXPECT_EQ(heardAfter(3), Lines{"onCancel"});
}

// A chosen file uploads to the server with postData as its fields:
// "onOpen", progress, "onComplete", then the server's answer as
// "onUploadCompleteData"; a 500 answer is "onHTTPError 500".
TEST_F(LegacyFileReference, AnUploadReachesTheServer) {
    testing::HttpTestServer server;
    dialogs.answerOpen({writeFile("up.txt", "hello")});
    legacy([&] { call(kFileClass, Raz1Value::fromObject(newFile("f")), kBrowse); });
    EXPECT_EQ(heardAfter(3), Lines{"onSelect"});
    legacy([&] {
        Raz1Object* f = kept("f");
        f->setMemberByName("postData", text("a=1&c=three%20words"), 0);
        EXPECT_TRUE(isTrue(call(kFileClass, Raz1Value::fromObject(f), kUpload, {text(server.url("/form").c_str()), text("doc")})));
    });
    Lines got = heardUntil("onUploadCompleteData");
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), "onOpen");
    EXPECT_EQ(got[got.size() - 3], "onProgress 5 5");
    EXPECT_EQ(got[got.size() - 2], "onComplete");
    EXPECT_EQ(got.back().substr(0, 21), "onUploadCompleteData ");
    std::string answer = got.back();
    EXPECT_NE(answer.find("field a=1"), std::string::npos) << answer;
    EXPECT_NE(answer.find("field c=three words"), std::string::npos) << answer;
    EXPECT_NE(answer.find("file doc up.txt 5 "), std::string::npos) << answer;

    legacy([&] {
        EXPECT_TRUE(isTrue(call(kFileClass, Raz1Value::fromObject(kept("f")), kUpload,
                                {text(server.url("/form/500").c_str())})));
    });
    Lines failed = heardUntil("onHTTPError");
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back(), "onHTTPError 500");
}

}  // namespace legacy_file_test
}  // namespace tuvo
