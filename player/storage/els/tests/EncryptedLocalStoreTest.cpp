// The encrypted local store: its container decrypted by the openssl
// command-line tool (the layout field by field), the reuse of records, the
// refusal of damaged containers, the older layout, the device secret's file,
// and the script class with its errors across a restart of the player.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

#include "player/storage/els/ElsFile.h"
#include "player/storage/els/ElsFileStore.h"
#include "player/storage/files/tests/FileSizeLimit.h"
#include "player/core/tests/HostTestSupport.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// A file that cannot be opened gives an empty vector, since the stream is at its end at once.
// Tests that expect content therefore check the size or emptiness first.
Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Two lower-case digits for each byte, the form openssl takes for -K and -iv; 10 becomes "0a". The
// buffer of three holds the digits and the closing zero.
std::string hexOf(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// openssl decrypts AES-CBC without padding: the oracle of the layout.
Bytes opensslDecrypt(const Bytes& data, const uint8_t* key, size_t keyBytes, const uint8_t iv[16]) {
    // An array and not a pointer to a literal, because mkstemp() writes the chosen name over the X
    // characters.
    char in[] = "/tmp/tuvo-els-in-XXXXXX";
    int fd = mkstemp(in);
    ::close(fd);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    std::string out = std::string(in) + ".out";
    // The key length picks the cipher: 32 bytes select aes-256, any other length aes-128. With
    // -nopad the padding bytes stay in the output, so the tests can count whole blocks of 16.
    std::string command = std::string("openssl enc -d -nopad -aes-") + (keyBytes == 32 ? "256" : "128") +
                          "-cbc -K " + hexOf(key, keyBytes) + " -iv " + hexOf(iv, 16) + " -in " + in + " -out " + out;
    int status = std::system(command.c_str());
    // A failed command gives an empty vector, which the size and text checks of the callers then
    // report.
    Bytes plain = status == 0 ? fileBytes(out) : Bytes{};
    std::remove(in);
    std::remove(out.c_str());
    return plain;
}

// Puts the bytes together lowest first, whatever the byte order or alignment rules of the machine:
// 2, 0, 0, 0 reads as 2.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Gives each test a directory of its own and a fixed secret, so that containers can be written by
// one ElsFile and read by another without the store's own secret file.
class ElsContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tuvo-els-XXXXXX";
        dir = mkdtemp(pattern);
        // Runs 1, 6, 11 and so on: the same in each run, and with neighbouring bytes that differ,
        // so a key byte taken from the wrong place shows.
        for (size_t i = 0; i < sizeof secret; ++i)
            secret[i] = uint8_t(i * 5 + 1);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string containerPath() const { return dir + "/com.example.app/ELS/com.example.app.dat"; }
    std::string dir;
    uint8_t secret[kElsSecretBytes];
};

TEST_F(ElsContainerTest, OpensslDecryptsTheContainerToItsLayout) {
    ElsFile file{ConfinedRoot(dir), "com.example.app"};
    // Nothing has been saved yet, so the load must say Missing and not Damaged; a new container
    // may be written after it.
    ASSERT_EQ(file.load(secret), ElsFile::State::Missing);
    file.putItem("token", Bytes{'s', 'e', 'c', 'r', 'e', 't', '!'});
    ASSERT_TRUE(file.save(secret));
    Bytes raw = fileBytes(containerPath());
    // 96 bytes in all. The 5 bytes of "token" and the 7 of its data each fill one block of 16, and
    // the record's header takes another.
    ASSERT_EQ(raw.size(), 48u + 16 + 16 + 16);  // header, one record: header, name, data
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "ELS\n");
    EXPECT_EQ(le32(&raw[4]), 2u);
    EXPECT_EQ(Bytes(raw.begin() + 8, raw.begin() + 16), Bytes(8, 0));
    // The container is not encrypted with the secret itself but with a key derived from it and the
    // application's identifier.
    uint8_t key[kElsSecretBytes];
    elsFileKey(secret, "com.example.app", key);
    // The check block and the records, each from the vector.
    Bytes check = opensslDecrypt(Bytes(raw.begin() + 32, raw.begin() + 48), key, 32, &raw[16]);
    EXPECT_EQ(std::string(check.begin(), check.end()), "Tuvo ELS check.\n");
    // Decrypted from the vector at bytes 16 to 31 again, and not from the check block before it:
    // the records start a cipher chain of their own.
    Bytes records = opensslDecrypt(Bytes(raw.begin() + 48, raw.end()), key, 32, &raw[16]);
    ASSERT_EQ(records.size(), 48u);
    EXPECT_EQ(le32(&records[0]), 7u);   // data length
    EXPECT_EQ(le32(&records[4]), 5u);   // name length
    // The data's 7 bytes are padded to 16, which leaves 9.
    EXPECT_EQ(le32(&records[8]), 9u);   // slack: the data's padding
    EXPECT_EQ(le32(&records[12]), 0u);
    EXPECT_EQ(std::string(records.begin() + 16, records.begin() + 21), "token");
    // The item under its own key: the hashes of its name and identifier.
    uint8_t itemKey[16];
    uint64_t a = elsItemHash("token"), b = elsItemHash("com.example.app");
    // Both hashes go in lowest byte first, the name's into bytes 0 to 7 and the identifier's into
    // bytes 8 to 15.
    for (int i = 0; i < 8; ++i)
        itemKey[i] = uint8_t(a >> (8 * i)), itemKey[8 + i] = uint8_t(b >> (8 * i));
    // The item's key serves as its vector too. The data starts at byte 32 of the record, behind
    // the 16 bytes of header and the 16 of the padded name.
    Bytes item = opensslDecrypt(Bytes(records.begin() + 32, records.end()), itemKey, 16, itemKey);
    ASSERT_EQ(item.size(), 16u);
    EXPECT_EQ(std::string(item.begin(), item.begin() + 7), "secret!");
    // A save draws a new vector: the same records never give the same file.
    ASSERT_TRUE(file.save(secret));
    EXPECT_NE(fileBytes(containerPath()), raw);
}

TEST_F(ElsContainerTest, RecordsAreReusedFreedAndFilledByBestFit) {
    ElsFile file{ConfinedRoot(dir), "com.example.app"};
    file.putItem("a", Bytes(20, 1));
    size_t one = file.records().size();
    // Header 16, name "a" padded to 16, and 20 bytes of data padded to 32: 64 in all.
    EXPECT_EQ(one, 16u + 16 + 32);
    file.putItem("a", Bytes(30, 2));  // capacity 32: the same record
    EXPECT_EQ(file.records().size(), one);
    file.putItem("a", Bytes(40, 3));  // too small: freed, a new one appended
    // 40 bytes pad to 48, more than the old record's 32. The new record adds 80 to the 64, which
    // makes 144, and the freed one stays in place as free space.
    EXPECT_EQ(file.records().size(), one + 16 + 16 + 48);
    Bytes data;
    ASSERT_TRUE(file.findItem("a", data));
    EXPECT_EQ(data, Bytes(40, 3));
    // The freed body (48 bytes) holds a 16-byte name and 30 bytes of data.
    file.putItem("b", Bytes(30, 4));
    EXPECT_EQ(file.records().size(), one + 16 + 16 + 48);
    ASSERT_TRUE(file.findItem("b", data));
    EXPECT_EQ(data, Bytes(30, 4));
    ASSERT_TRUE(file.save(secret));
    size_t length = fileBytes(containerPath()).size();
    // Freed between two saves, so that the two file lengths can be compared: the record is marked
    // free and not cut out.
    EXPECT_TRUE(file.freeItem("a"));
    ASSERT_TRUE(file.save(secret));
    EXPECT_EQ(fileBytes(containerPath()).size(), length);  // removing keeps the length
    // A fresh object has just the file to go by, so this shows that both the removal and the reuse
    // were saved.
    ElsFile again{ConfinedRoot(dir), "com.example.app"};
    ASSERT_EQ(again.load(secret), ElsFile::State::Loaded);
    EXPECT_FALSE(again.findItem("a", data));
    ASSERT_TRUE(again.findItem("b", data));
    EXPECT_EQ(data, Bytes(30, 4));
}

TEST_F(ElsContainerTest, DamagedContainersAreRefusedAndNeverWrittenOver) {
    ElsFile file{ConfinedRoot(dir), "com.example.app"};
    file.putItem("kept", Bytes{1, 2, 3});
    ASSERT_TRUE(file.save(secret));
    Bytes good = fileBytes(containerPath());
    auto write = [&](const Bytes& b) {
        std::ofstream(containerPath(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    Bytes odd = good;
    // One byte short of whole cipher blocks: 95 instead of 96.
    odd.pop_back();
    Bytes version1 = good;
    // The low byte of the field at offset 4, which reads 2 in a container just saved.
    version1[4] = 1;
    Bytes badCheck = good;
    // Byte 40 lies inside the check block, bytes 32 to 47, so its decrypted text no longer
    // matches.
    badCheck[40] ^= 0x55;
    uint8_t other[kElsSecretBytes] = {9};
    for (const Bytes& damaged : {odd, version1, badCheck}) {
        write(damaged);
        ElsFile f{ConfinedRoot(dir), "com.example.app"};
        EXPECT_EQ(f.load(secret), ElsFile::State::Damaged);
    }
    // The undamaged bytes go back first, so that the secret is the one thing wrong in the next
    // load. A wrong secret is answered like damage.
    write(good);
    ElsFile wrongKey{ConfinedRoot(dir), "com.example.app"};
    EXPECT_EQ(wrongKey.load(other), ElsFile::State::Damaged);
    // The store answers an internal error and leaves the file as it is.
    write(badCheck);
    ElsFileStore store(ConfinedRoot(dir), "com.example.app");
    ASSERT_TRUE(store.secretAvailable());
    EXPECT_EQ(store.setItem("new", Bytes{4}, ElsIdentity{}, false, ""), kElsInternalError);
    // Comparing the whole file also catches a setItem() that returns the error but has already
    // written something.
    EXPECT_EQ(fileBytes(containerPath()), badCheck);
}

TEST_F(ElsContainerTest, TheOlderLayoutIsReadAndSavedInTheCurrentOne) {
    // The older layout: a vector and the records under the plain secret.
    ElsFile file{ConfinedRoot(dir), "com.example.app"};
    // putItem() is used here just to build the plain records. They are encrypted by hand below,
    // since save() writes the current layout.
    file.putItem("old", Bytes{7, 7});
    Bytes records = file.records();
    uint8_t iv[16] = {3};
    char in[] = "/tmp/tuvo-els-plain-XXXXXX";
    int fd = mkstemp(in);
    ::close(fd);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size()));
    std::string out = std::string(in) + ".enc";
    // The key is the secret itself, with no derivation by identifier. Going without padding works
    // because the records fill whole blocks.
    ASSERT_EQ(std::system(("openssl enc -e -nopad -aes-256-cbc -K " + hexOf(secret, 32) + " -iv " + hexOf(iv, 16) +
                           " -in " + in + " -out " + out)
                              .c_str()),
              0);
    Bytes encrypted = fileBytes(out);
    std::remove(in);
    std::remove(out.c_str());
    // Made by hand, one level at a time, because no save() has run that would have created the
    // directories.
    mkdir((dir + "/com.example.app").c_str(), 0700);
    mkdir((dir + "/com.example.app/ELS").c_str(), 0700);
    // The older file starts with the vector itself: no "ELS\n" mark, no version field and no check
    // block in front of the records.
    Bytes legacy(iv, iv + 16);
    legacy.insert(legacy.end(), encrypted.begin(), encrypted.end());
    std::ofstream(containerPath(), std::ios::binary).write(reinterpret_cast<const char*>(legacy.data()), std::streamsize(legacy.size()));
    ElsFile older{ConfinedRoot(dir), "com.example.app"};
    ASSERT_EQ(older.load(secret), ElsFile::State::Loaded);
    Bytes data;
    ASSERT_TRUE(older.findItem("old", data));
    EXPECT_EQ(data, (Bytes{7, 7}));
    ASSERT_TRUE(older.save(secret));
    Bytes saved = fileBytes(containerPath());
    // Loading accepts the older layout, and the next save replaces it, so a container is converted
    // the first time it is written.
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "ELS\n");
}

TEST_F(ElsContainerTest, TheDeviceSecretFileIsTheUsersAloneAndHoldsNoPlainSecret) {
    // No secret is passed in here, unlike with ElsFile: the store obtains its own and keeps it in
    // a file beneath the same root.
    ElsFileStore store(ConfinedRoot(dir), "com.example.app");
    ASSERT_TRUE(store.secretAvailable());
    std::string path = dir + "/.tuvosdk/.els/.kuser";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask leaves out the file type bits of st_mode, so just the permissions are compared:
    // read and write for the user, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 64);
    ASSERT_EQ(store.setItem("x", Bytes{1}, ElsIdentity{}, false, ""), kElsOk);
    // A second store reads the same secret and the item back.
    ElsFileStore again(ConfinedRoot(dir), "com.example.app");
    Bytes data;
    std::string digest;
    ASSERT_EQ(again.getItem("x", ElsIdentity{}, data, digest), kElsOk);
    EXPECT_EQ(data, Bytes{1});
    // An identifier that is no plain name never becomes a path.
    ElsFileStore bad(ConfinedRoot(dir), "../escape");
    EXPECT_FALSE(bad.secretAvailable());
    EXPECT_EQ(bad.setItem("x", Bytes{1}, ElsIdentity{}, false, ""), kElsInternalError);
}

// Gives the script tests a suite name of their own; run(), app, host and programs come from
// LaunchedHost.
class EncryptedLocalStoreScriptTest : public testing::LaunchedHost {};

TEST_F(EncryptedLocalStoreScriptTest, ItemsSurviveARestartAndErrorsAreTheClasss) {
    const char* imports = "import zarvel.data.*;\nimport zarvel.utils.*;\n";
    // The helper attempt() turns each outcome into one traced line, "ok" or the error's number and
    // message, so a single run covers several failures.
    Lines out = run(std::string(imports) +
                    "function attempt(what:String, f:Function):void {\n"
                    "  try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.errorID, e.message); }\n"
                    "}\n"
                    "trace(EncryptedLocalStore.isSupported, EncryptedLocalStore.getItem('never'));\n"
                    "var b:ByteArray = new ByteArray(); b.writeUTFBytes('pass word');\n"
                    "EncryptedLocalStore.setItem('login', b);\n"
                    "EncryptedLocalStore.setItem('empty', new ByteArray());\n"
                    "trace(EncryptedLocalStore.getItem('login').toString(), EncryptedLocalStore.getItem('empty'));\n"
                    "attempt('null name', function():void { EncryptedLocalStore.setItem(null, b); });\n"
                    "attempt('empty name', function():void { EncryptedLocalStore.getItem(''); });\n"
                    "attempt('null data', function():void { EncryptedLocalStore.setItem('x', null); });\n"
                    "attempt('strongly bound', function():void { EncryptedLocalStore.setItem('s', b, true); });\n"
                    "trace(EncryptedLocalStore.getItem('s'));\n");
    // An item stored with no bytes reads back as null, just like one never stored, because the
    // native leaves the array untouched for it. The strongly bound item fails since this
    // application has no hash, and the last null shows that nothing was stored for it.
    EXPECT_EQ(out, (Lines{"true null", "pass word null", "null name 2007 Error #2007",
                          "empty name 2085 Error #2085", "null data 2007 Error #2007",
                          "strongly bound 0 An error was encountered while computing the application's digest.",
                          "null"}));
    // Nothing of the item is in clear in the storage.
    std::string all;
    for (const char* f : {"/data/com.example.empty/ELS/com.example.empty.dat", "/data/.tuvosdk/.els/.kuser"}) {
        Bytes bytes = fileBytes(app.path + f);
        // A missing file would read as empty, and the searches below would then pass without
        // having looked at anything.
        ASSERT_FALSE(bytes.empty()) << f;
        all.append(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(all.find("pass word"), std::string::npos);
    EXPECT_EQ(all.find("login"), std::string::npos);
    // The whole runtime goes away, so what the second run finds can have come from nowhere but the
    // disk.
    AppRuntime::destroyInstance();
    programs.clear();
    host = AppRuntime::instance();
    ASSERT_TRUE(host->launch(app.options()));
    ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    // The first value proves the restart; the second shows that removeItem() takes effect for the
    // very next read within the same run.
    EXPECT_EQ(run(std::string(imports) + "trace(EncryptedLocalStore.getItem('login').toString());\n"
                                         "EncryptedLocalStore.removeItem('login'); trace(EncryptedLocalStore.getItem('login'));\n"
                                         "EncryptedLocalStore.setItem('again', new ByteArray()); EncryptedLocalStore.reset();\n"
                                         "trace(EncryptedLocalStore.getItem('empty'));\n"),
              (Lines{"pass word", "null", "null"}));
}

// A store the file system refuses to write for want of space (here the
// process's file-size limit, as a full disk refuses it) raises the file
// error of that name, IOError 3004, and keeps what it held.
TEST_F(EncryptedLocalStoreScriptTest, AFullDiskIsTheFileErrorOfInsufficientSpace) {
    const char* imports = "import zarvel.data.*;\nimport zarvel.errors.*;\nimport zarvel.utils.*;\n";
    EXPECT_EQ(run(std::string(imports) + "var b:ByteArray = new ByteArray(); b.writeUTFBytes('kept');\n"
                                         "EncryptedLocalStore.setItem('kept', b); trace('stored');\n"),
              Lines{"stored"});
    Lines out;
    {
        // Lives in a block of its own, so that the limit is lifted again before the last script
        // runs. The small item was stored before it, and the 4096 bytes of the big one exceed 256.
        testing::FileSizeLimit limit(256);
        ASSERT_TRUE(limit.active());
        out = run(std::string(imports) +
                  "var big:ByteArray = new ByteArray(); for (var i:int = 0; i < 4096; i++) big.writeByte(i);\n"
                  "try { EncryptedLocalStore.setItem('big', big); trace('stored'); }\n"
                  "catch (e:IOError) { trace(e.errorID, e.message); }\n");
    }
    // A single line proves that the catch clause ran and that "stored" was not traced.
    EXPECT_EQ(out, Lines{"3004 Error #3004"});
    // The earlier item is still readable, so the failed write did not replace the container with a
    // partial one.
    EXPECT_EQ(run(std::string(imports) + "trace(EncryptedLocalStore.getItem('kept'), EncryptedLocalStore.getItem('big'));\n"),
              Lines{"kept null"});
}

}  // namespace
}  // namespace tuvo
