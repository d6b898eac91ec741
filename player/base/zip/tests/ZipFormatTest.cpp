// The ZIP reader, writer and extraction against python's zipfile and
// Info-ZIP's zip and unzip: archives we write are read by them, theirs
// (stored, deflated, data descriptors, ZIP64, comments) are read by us, and
// damaged and hostile archives are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/base/zip/ZipDirectory.h"
#include "player/base/zip/ZipExtraction.h"
#include "player/base/zip/ZipRecords.h"
#include "player/base/zip/ZipWriter.h"
#include "player/base/zip/tests/ZipTestSupport.h"

namespace tuvo {
namespace {

using testing::TempFolder;
using testing::commandOutput;
using testing::readFileBytes;
using testing::runPython;
using testing::writeFileBytes;

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string textOf(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A text that deflates well and is not trivial.
std::string longText(size_t n) {
    std::string s;
    // The numbers run 0, 919, 838 and so on and repeat after 1000 lines, so deflate finds much to
    // share but not one constant run. The last line is cut to make exactly n bytes.
    for (size_t i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i * 7919 % 1000) + " of the archive\n";
    s.resize(n);
    return s;
}

// Stores a pointer into data, not a copy, so the string must outlive the entry; the tests
// therefore keep their texts in named variables. The default flags word has 0x81A4 in its upper
// half, octal 100644: a regular file with rw-r--r--.
ZipWriteEntry entryOf(const std::string& name, const std::string& data, bool compress, uint32_t flags = 0x81A40000) {
    ZipWriteEntry e;
    e.name = name;
    e.data = reinterpret_cast<const uint8_t*>(data.data());
    e.length = data.size();
    e.compress = compress;
    e.flags = flags;
    // The date word ignores the time fields and the time word the date fields, so each call fills
    // what it needs: (2021 - 1980) * 512 + 3 * 32 + 14 = 21102, and 15 * 2048 + 9 * 32 + 26 / 2 =
    // 31021. The seconds are even because the word counts in steps of two.
    e.dosDate = dosDateWord({2021, 3, 14, 0, 0, 0});
    e.dosTime = dosTimeWord({2021, 3, 14, 15, 9, 26});
    return e;
}

// The decoded content of every entry, "name=content" (a budget of 64 MiB).
std::vector<std::string> contentsOf(const std::vector<uint8_t>& archive) {
    ZipDirectory directory;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and do not
    // compile in a function that answers one. After a failure the caller's comparison fails as
    // well.
    EXPECT_EQ(readZipDirectory(archive.data(), archive.size(), directory), ZipError::None);
    std::vector<std::string> out;
    std::vector<uint8_t> data;
    for (const ZipDirectoryEntry& e : directory.entries) {
        EXPECT_EQ(decodeZipEntry(archive.data(), archive.size(), e, 64 << 20, data), ZipError::None) << e.name;
        out.push_back(e.name + "=" + textOf(data));
    }
    return out;
}

TEST(ZipFormat, TheSmallestArchiveHasTheRecordsAtTheirPlaces) {
    std::string abc = "abc";
    std::vector<uint8_t> out;
    uint64_t written = 0;
    ASSERT_EQ(writeZipArchive({entryOf("a.txt", abc, false)}, out, &written), ZipError::None);
    // Local header 30 + name 5 + data 3 = 38, where the central record starts; 46 + 5 more give 89
    // for the end record, whose 22 bytes bring the total to 111.
    EXPECT_EQ(written, 111u);
    ASSERT_EQ(out.size(), 111u);
    EXPECT_EQ(readLe32(out.data() + 38), kZipCentralSignature);
    EXPECT_EQ(readLe32(out.data() + 89), kZipEndSignature);
    TempFolder folder;
    writeFileBytes(folder.file("a.zip"), out);
    EXPECT_EQ(runPython(folder, "import zipfile\nz = zipfile.ZipFile('a.zip')\ni = z.infolist()[0]\n"
                                "print(z.start_dir, i.filename, i.compress_type, i.CRC == zipfile.crc32(b'abc'),\n"
                                "      z.read('a.txt'), i.date_time, oct(i.external_attr >> 16))\n"),
              "38 a.txt 0 True b'abc' (2021, 3, 14, 15, 9, 26) 0o100644\n");
}

TEST(ZipFormat, ArchivesWeWriteAreReadByPythonAndUnzip) {
    std::string text = longText(200000), empty, small = "stored bytes";
    // One entry for each path through the writer: stored, deflated, a folder, an empty text that
    // is still deflated, and a name beyond ASCII that sets the UTF-8 flag. That name's literal is
    // split because the e after \x9f would otherwise be read as another hex digit.
    std::vector<ZipWriteEntry> entries = {
        entryOf("stored.txt", small, false),
        entryOf("deep/deflated.txt", text, true),
        entryOf("deep/", empty, false, 0x41ED0000),
        entryOf("empty", empty, true),
        entryOf("gr\xc3\xbc\xc3\x9f" "e.txt", small, true),
    };
    std::vector<uint8_t> out;
    ASSERT_EQ(writeZipArchive(entries, out, nullptr), ZipError::None);
    TempFolder folder;
    writeFileBytes(folder.file("ours.zip"), out);
    // Answers the first eight digits of the checksum together with the newline that cut prints,
    // which is why the expected text below has no line ends of its own. The scratch file is
    // written and read within one call, so several calls in one expression do not mix.
    auto md5 = [&](const std::string& content) {
        writeFileBytes(folder.file("content"), bytesOf(content));
        return commandOutput("md5sum '" + folder.file("content") + "' | cut -c1-8");
    };
    // testzip answers None when no entry's CRC fails. The line per entry then shows that the
    // method, size and flags word came through unchanged.
    EXPECT_EQ(runPython(folder, "import zipfile, hashlib\nz = zipfile.ZipFile('ours.zip')\nprint(z.testzip())\n"
                                "for i in z.infolist():\n"
                                "  print(i.filename, i.compress_type, i.file_size, hex(i.external_attr),\n"
                                "        hashlib.md5(z.read(i)).hexdigest()[:8])\n"),
              "None\nstored.txt 0 12 0x81a40000 " + md5(small) + "deep/deflated.txt 8 200000 0x81a40000 " + md5(text) +
                  "deep/ 0 0 0x41ed0000 " + md5("") + "empty 8 0 0x81a40000 " + md5("") +
                  "gr\xc3\xbc\xc3\x9f" "e.txt 8 12 0x81a40000 " + md5(small));
    std::string unzip = commandOutput("unzip -tq '" + folder.file("ours.zip") + "' 2>&1");
    EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;
    // unzip extracts the same bytes we wrote.
    commandOutput("cd '" + folder.path + "' && mkdir x && cd x && unzip -q ../ours.zip");
    EXPECT_EQ(textOf(readFileBytes(folder.file("x/deep/deflated.txt"))), text);
    EXPECT_EQ(textOf(readFileBytes(folder.file("x/gr\xc3\xbc\xc3\x9f" "e.txt"))), small);
}

TEST(ZipFormat, ArchivesOfPythonAndInfoZipAreReadByUs) {
    TempFolder folder;
    // Stored and deflated entries, a comment of the longest length, and a
    // ZIP64 local header.
    runPython(folder, "import zipfile\n"
                      "with zipfile.ZipFile('py.zip', 'w') as z:\n"
                      "  z.writestr('s.txt', b'stored', zipfile.ZIP_STORED)\n"
                      "  z.writestr('d.txt', b'deflated ' * 1000, zipfile.ZIP_DEFLATED)\n"
                      "  with z.open('z64.txt', 'w', force_zip64=True) as f: f.write(b'sixty-four')\n"
                      "  z.comment = b'c' * 65535\n");
    std::string deflated;
    for (int i = 0; i < 1000; ++i)
        deflated += "deflated ";
    // The order counts too: contentsOf lists the entries as the central directory does, here the
    // order in which python added them.
    std::vector<std::string> expected = {"s.txt=stored", "d.txt=" + deflated, "z64.txt=sixty-four"};
    // With the comment of 65535 bytes the end record starts 65557 bytes before the end of the
    // file, the furthest a reader has to look back for it.
    EXPECT_EQ(contentsOf(readFileBytes(folder.file("py.zip"))), expected);

    // Info-ZIP streaming from a pipe writes a data descriptor: the local
    // header's sizes are 0.
    commandOutput("cd '" + folder.path + "' && printf 'piped text' | zip -q - - | cat > dd.zip");
    std::vector<uint8_t> dd = readFileBytes(folder.file("dd.zip"));
    // ASSERT, because the next line reads at offset 6, where the local header keeps its general
    // purpose flags.
    ASSERT_GT(dd.size(), 30u);
    EXPECT_NE(readLe16(dd.data() + 6) & kZipFlagDataDescriptor, 0);
    // zip gives data from standard input the name "-".
    EXPECT_EQ(contentsOf(dd), (std::vector<std::string>{"-=piped text"}));

    // More entries than the end record can count: python writes the ZIP64
    // end record.
    runPython(folder, "import zipfile\n"
                      "with zipfile.ZipFile('many.zip', 'w') as z:\n"
                      "  for i in range(70000): z.writestr('f%d' % i, str(i))\n");
    std::vector<uint8_t> many = readFileBytes(folder.file("many.zip"));
    ZipDirectory directory;
    ASSERT_EQ(readZipDirectory(many.data(), many.size(), directory), ZipError::None);
    // ASSERT, since index 69999 is used below. That last entry shows that the count came from the
    // ZIP64 record: cut to 16 bits it would be 70000 - 65536 = 4464.
    ASSERT_EQ(directory.entries.size(), 70000u);
    std::vector<uint8_t> data;
    EXPECT_EQ(decodeZipEntry(many.data(), many.size(), directory.entries[69999], 100, data), ZipError::None);
    EXPECT_EQ(textOf(data), "69999");
}

// So do ours: python reads back every one of 70000 entries.
TEST(ZipFormat, MoreThan65535EntriesAreWrittenWithTheZip64EndRecord) {
    // Filled completely before an entry is made: the entries point into these strings, and short
    // strings usually keep their characters inside the object, so growing the vector later would
    // leave the pointers dangling.
    std::vector<std::string> texts;
    for (int i = 0; i < 70000; ++i)
        texts.push_back(std::to_string(i));
    std::vector<ZipWriteEntry> entries;
    for (int i = 0; i < 70000; ++i)
        entries.push_back(entryOf("e" + texts[size_t(i)], texts[size_t(i)], false));
    std::vector<uint8_t> out;
    ASSERT_EQ(writeZipArchive(entries, out, nullptr), ZipError::None);
    TempFolder folder;
    writeFileBytes(folder.file("many.zip"), out);
    // Reads the last entry by name and has testzip check the CRC of the others, so a wrong offset
    // anywhere would show.
    EXPECT_EQ(runPython(folder, "import zipfile\nz = zipfile.ZipFile('many.zip')\n"
                                "print(len(z.infolist()), z.read('e69999'), z.testzip())\n"),
              "70000 b'69999' None\n");
    ZipDirectory directory;
    ASSERT_EQ(readZipDirectory(out.data(), out.size(), directory), ZipError::None);
    EXPECT_EQ(directory.entries.size(), 70000u);
}

// Each damage to a good archive of one deflated entry, and what it gives.
struct Damage {
    // Becomes part of the test's name, so it must consist of letters, digits and underscores.
    const char* name;
    // A plain function pointer, which a lambda converts to as long as it captures nothing; each
    // damage works from the bytes alone.
    void (*apply)(std::vector<uint8_t>& archive);
    // What readZipDirectory must answer. If it is not None there is no entry to decode, and
    // dataResult is not looked at.
    ZipError directoryResult;
    ZipError dataResult;
};

// Overwrites in place, low byte first, so the length and the offsets of the archive stay as they
// were. The caller sees to it that the four bytes lie inside the vector.
void put32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void put16At(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// The directory's offset stands at byte 16 of the 22-byte end record, 6 bytes before the end. This
// holds just for an archive without a comment, and must be asked before a damage that appends
// bytes or overwrites this field.
size_t centralAt(const std::vector<uint8_t>& b) { return readLe32(b.data() + b.size() - 6); }
// A size field of the first entry (local offset 18 compressed, 22
// uncompressed), the same in its central record (2 bytes further on).
void putSizes(std::vector<uint8_t>& b, size_t localAt, uint32_t v) {
    // The central record has one more 16-bit field ahead of the sizes, the version that made it:
    // local 18 and 22 become 20 and 24. Changing both keeps the records in agreement, so that the
    // stream is what contradicts them.
    put32At(b, localAt, v);
    put32At(b, centralAt(b) + localAt + 2, v);
}

// Offsets used in the central record: 8 for the general purpose flags, 10 for the method, 16 for
// the CRC, 42 for the local header's offset. In the end record, 6 bytes before the end is the
// directory's offset and 2 bytes before it the comment's length. A damage that changes one record
// and not the other tests the comparison between them.
const Damage kDamages[] = {
    {"StrayByteAfterTheEnd", [](std::vector<uint8_t>& b) { b.push_back(0); }, ZipError::NoEndRecord, ZipError::None},
    {"CommentLongerThanTheRecordCanSay",
     [](std::vector<uint8_t>& b) {
         put16At(b, b.size() - 2, 0);
         // One byte more than the 16-bit length can state, so the end record lies just outside the
         // range in which a valid archive can have it.
         b.insert(b.end(), 65536, 'c');
     },
     ZipError::NoEndRecord, ZipError::None},
    {"DirectoryBeyondTheInput", [](std::vector<uint8_t>& b) { put32At(b, b.size() - 6, uint32_t(b.size())); },
     ZipError::Malformed, ZipError::None},
    {"WrongCrc", [](std::vector<uint8_t>& b) { put32At(b, centralAt(b) + 16, readLe32(b.data() + centralAt(b) + 16) ^ 1); },
     ZipError::None, ZipError::CrcMismatch},
    {"Encrypted", [](std::vector<uint8_t>& b) { put16At(b, centralAt(b) + 8, kZipFlagEncrypted); }, ZipError::None,
     ZipError::Encrypted},
    {"Bzip2Method", [](std::vector<uint8_t>& b) { put16At(b, centralAt(b) + 10, 12); }, ZipError::None,
     ZipError::UnsupportedMethod},
    // Sizes that both records agree on but the stream does not.
    {"DeclaredSizeTooSmall", [](std::vector<uint8_t>& b) { putSizes(b, 22, readLe32(b.data() + 22) - 1); },
     ZipError::None, ZipError::BadData},
    {"DeclaredSizeTooLarge", [](std::vector<uint8_t>& b) { putSizes(b, 22, readLe32(b.data() + 22) + 1); },
     ZipError::None, ZipError::BadData},
    {"DeclaredSizeBeyondDeflate", [](std::vector<uint8_t>& b) { putSizes(b, 22, 0xFFFFFFF0u); }, ZipError::None,
     ZipError::ImpossibleSize},
    {"StreamCutShort", [](std::vector<uint8_t>& b) { putSizes(b, 18, readLe32(b.data() + 18) / 2); },
     ZipError::None, ZipError::BadData},
    // Records that lie: a local header against its central record, a ZIP64
    // value marked and missing, no bytes that are to inflate to some.
    {"LocalSizeContradictsTheCentralRecord", [](std::vector<uint8_t>& b) { put32At(b, 22, readLe32(b.data() + 22) - 1); },
     ZipError::None, ZipError::ImpossibleSize},
    {"LocalCompressedSizeContradictsTheCentralRecord",
     [](std::vector<uint8_t>& b) { put32At(b, 18, readLe32(b.data() + 18) + 100); }, ZipError::None,
     ZipError::ImpossibleSize},
    {"Zip64SizeMarkedButMissing", [](std::vector<uint8_t>& b) { put32At(b, 18, 0xFFFFFFFFu); }, ZipError::None,
     ZipError::ImpossibleSize},
    {"NoBytesToInflate", [](std::vector<uint8_t>& b) { putSizes(b, 18, 0); }, ZipError::None,
     ZipError::ImpossibleSize},
    {"DataPastTheInput", [](std::vector<uint8_t>& b) { putSizes(b, 18, uint32_t(b.size())); }, ZipError::None,
     ZipError::Malformed},
    {"LocalHeaderBeyondTheInput", [](std::vector<uint8_t>& b) { put32At(b, centralAt(b) + 42, 0x7FFFFFFF); },
     ZipError::None, ZipError::Malformed},
};

class ZipDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ZipDamage, IsRefused) {
    // 50000 bytes lie far below the 1 MiB budget given to the decoder, so where the declared size
    // is left alone the budget cannot be the cause of a refusal.
    std::string text = longText(50000);
    std::vector<uint8_t> archive;
    ASSERT_EQ(writeZipArchive({entryOf("t.txt", text, true)}, archive, nullptr), ZipError::None);
    // Each case damages an archive built for it alone, so the cases do not depend on their order.
    GetParam().apply(archive);
    ZipDirectory directory;
    ASSERT_EQ(readZipDirectory(archive.data(), archive.size(), directory), GetParam().directoryResult);
    // The directory was refused as expected, and entries[0] below may not exist.
    if (GetParam().directoryResult != ZipError::None)
        return;
    std::vector<uint8_t> data;
    EXPECT_EQ(decodeZipEntry(archive.data(), archive.size(), directory.entries[0], 1 << 20, data),
              GetParam().dataResult);
}

// Names each case after its damage instead of its index, so a failure tells which row of the table
// it belongs to.
INSTANTIATE_TEST_SUITE_P(Cases, ZipDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A bomb: 64 MiB of zeros deflate to some 64 KiB; with a budget of 1 MiB
// nothing beyond the budget is ever produced.
TEST(ZipFormat, ABombEndsAtTheBudget) {
    std::string zeros(64 << 20, '\0');
    std::vector<uint8_t> archive;
    ASSERT_EQ(writeZipArchive({entryOf("zeros", zeros, true)}, archive, nullptr), ZipError::None);
    // Makes sure that the archive is a bomb at all: 67108864 bytes in fewer than 100000 is a ratio
    // above 671.
    EXPECT_LT(archive.size(), 100000u);
    ZipDirectory directory;
    ASSERT_EQ(readZipDirectory(archive.data(), archive.size(), directory), ZipError::None);
    size_t seen = 0;
    // The directory declares 64 MiB against a budget of 1 MiB, so the refusal can come from the
    // numbers alone. The callback counts what is handed out, and the count must stay 0.
    EXPECT_EQ(decodeZipEntry(archive.data(), archive.size(), directory.entries[0], 1 << 20,
                             [&](const uint8_t*, size_t n) {
                                 seen += n;
                                 return true;
                             }),
              ZipError::ImpossibleSize);
    EXPECT_EQ(seen, 0u);
    // A lie the other way: the declared size is small, the stream is not.
    putSizes(archive, 22, 1000);
    // Read again because the entries already in directory still hold the old size.
    ASSERT_EQ(readZipDirectory(archive.data(), archive.size(), directory), ZipError::None);
    EXPECT_EQ(decodeZipEntry(archive.data(), archive.size(), directory.entries[0], 1 << 20,
                             [&](const uint8_t*, size_t n) {
                                 seen += n;
                                 return true;
                             }),
              ZipError::BadData);
    // The declared size is 1000; one byte more is tolerated, as it may take that byte to notice
    // that the stream goes on. The count was 0 before this half, so it measures this call alone.
    EXPECT_LE(seen, 1001u);
}

// Past 16 MiB no entry inflates to more than 256 times its size, whatever
// the budget: 64 MiB of zeros in 64 KiB is refused before a byte of it;
// the same entry at a ratio within the bound (a text) is read whole.
TEST(ZipFormat, AnEntryBeyondTheExpansionBoundIsABomb) {
    std::string zeros(64 << 20, '\0');
    // 20 MiB, above the 16 MiB that pass at any ratio, so it is the ratio that lets this entry
    // through.
    std::string text = longText(20 << 20);
    std::vector<uint8_t> archive;
    ASSERT_EQ(writeZipArchive({entryOf("zeros", zeros, true), entryOf("text", text, true)}, archive, nullptr),
              ZipError::None);
    ZipDirectory directory;
    ASSERT_EQ(readZipDirectory(archive.data(), archive.size(), directory), ZipError::None);
    // These two checks guard the premise: should zlib ever pack the texts differently, the test
    // fails here and not with a puzzling result below.
    ASSERT_GT(directory.entries[0].uncompressedSize, 256 * directory.entries[0].compressedSize);
    ASSERT_LT(directory.entries[1].uncompressedSize, 256 * directory.entries[1].compressedSize);
    size_t seen = 0;
    // A budget of 4 GiB, far above both entries, leaves the expansion bound as the one limit that
    // can refuse. The cast is needed because 1 << 32 does not fit an int.
    EXPECT_EQ(decodeZipEntry(archive.data(), archive.size(), directory.entries[0], uint64_t(1) << 32,
                             [&](const uint8_t*, size_t n) {
                                 seen += n;
                                 return true;
                             }),
              ZipError::CompressionBomb);
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(decodeZipEntry(archive.data(), archive.size(), directory.entries[1], uint64_t(1) << 32,
                             [&](const uint8_t*, size_t n) {
                                 seen += n;
                                 return true;
                             }),
              ZipError::None);
    EXPECT_EQ(seen, text.size());
    // An empty stream gets the floor of 16 MiB, 1 MiB gets 256 times its size, and a product too
    // large for 64 bits stays at the maximum instead of wrapping to a small bound.
    EXPECT_EQ(zipExpansionBound(0), uint64_t(16) << 20);
    EXPECT_EQ(zipExpansionBound(1 << 20), uint64_t(256) << 20);
    EXPECT_EQ(zipExpansionBound(UINT64_MAX / 2), UINT64_MAX);
}

// The non-recursive bomb: many central records that name one local header
// and its stream, which Info-ZIP's unzip refuses too; entries that lie
// apart pass, however close.
TEST(ZipFormat, EntriesThatShareTheirDataAreABomb) {
    std::string text = longText(5000);
    std::vector<uint8_t> archive;
    ASSERT_EQ(writeZipArchive({entryOf("a", text, true), entryOf("b", text, true)}, archive, nullptr),
              ZipError::None);
    ZipDirectory directory;
    ASSERT_EQ(readZipDirectory(archive.data(), archive.size(), directory), ZipError::None);
    // The plain archive passes first, with one stream directly behind the other, so the refusal at
    // the end is owed to the added records.
    EXPECT_EQ(checkZipDataSpans(archive.data(), archive.size(), directory), ZipError::None);
    // Ten more records for the first entry's data, each with its own name.
    size_t central = centralAt(archive);
    size_t first = central + kZipCentralHeaderSize + 1;  // the first record and its name "a"
    // A copy of the first central record, 46 bytes and the name "a". Its offset field goes along,
    // so each record made from it points at the local header of "a".
    std::vector<uint8_t> record(archive.begin() + long(central), archive.begin() + long(first));
    std::vector<uint8_t> bomb(archive.begin(), archive.begin() + long(central));
    std::vector<uint8_t> directoryBytes(archive.begin() + long(central), archive.end() - long(kZipEndRecordSize));
    // Ten names, c to l. The name is the record's last byte, as the writer adds neither extra
    // field nor comment, so replacing back() renames it.
    for (char c = 'c'; c < 'm'; ++c) {
        record.back() = uint8_t(c);
        directoryBytes.insert(directoryBytes.end(), record.begin(), record.end());
    }
    bomb.insert(bomb.end(), directoryBytes.begin(), directoryBytes.end());
    std::vector<uint8_t> end(archive.end() - long(kZipEndRecordSize), archive.end());
    // Bytes 8 and 10 of the end record hold the entry counts, now 2 + 10 = 12, and byte 12 the
    // directory's size. Its offset at byte 16 still holds, because what lies ahead of the
    // directory has not changed.
    put16At(end, 8, 12);
    put16At(end, 10, 12);
    put32At(end, 12, uint32_t(directoryBytes.size()));
    bomb.insert(bomb.end(), end.begin(), end.end());
    TempFolder folder;
    writeFileBytes(folder.file("bomb.zip"), bomb);
    writeFileBytes(folder.file("good.zip"), archive);
    // The shell prints unzip's exit code into the captured text, so message and status are checked
    // from one run.
    std::string unzip = commandOutput("unzip -t '" + folder.file("bomb.zip") + "' 2>&1; echo status $?");
    EXPECT_NE(unzip.find("overlapped components (possible zip bomb)"), std::string::npos) << unzip;
    EXPECT_NE(unzip.find("status 12"), std::string::npos) << unzip;
    EXPECT_EQ(commandOutput("unzip -tqq '" + folder.file("good.zip") + "' 2>&1; echo status $?"), "status 0\n");
    // As a list of records the directory is in order and is read without an error; it takes
    // checkZipDataSpans to see that the entries share their data. The 12 entries also show that
    // the two from the first read were replaced, not added to.
    ASSERT_EQ(readZipDirectory(bomb.data(), bomb.size(), directory), ZipError::None);
    EXPECT_EQ(directory.entries.size(), 12u);
    EXPECT_EQ(checkZipDataSpans(bomb.data(), bomb.size(), directory), ZipError::CompressionBomb);
}

// Extracts into one temporary folder and keeps a second one beside it that must stay empty, so
// that a test can see whether something was written elsewhere. SetUp opens the first as the root
// descriptor that extractZipEntry expects.
class ZipExtract : public ::testing::Test {
protected:
    void SetUp() override {
        root = ::open(destination.path.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(root, 0);
    }
    void TearDown() override { ::close(root); }
    // Extracts bytes held in memory. The request points into data just for the length of the call,
    // so a temporary string may be passed.
    ZipError extract(const std::string& name, const std::string& data, uint32_t flags = 0x81A40000,
                     bool* made = nullptr) {
        ZipExtractRequest request;
        request.name = name;
        request.flags = flags;
        request.memory = reinterpret_cast<const uint8_t*>(data.data());
        request.memoryLength = data.size();
        // extractZipEntry writes to *made without a check for null, so a caller that does not ask
        // needs a place for it.
        bool dummy = false;
        return extractZipEntry(root, request, 1 << 20, made ? made : &dummy);
    }
    TempFolder destination, outside;
    int root = -1;
};

TEST_F(ZipExtract, NamesThatLeaveTheFolderAreRefused) {
    // Covers both separators, absolute names, the empty name and "ok/../x", which would end up
    // inside the folder but is refused for its ".." all the same.
    for (const char* name : {"../evil", "/tmp/evil", "a/../../evil", "ok/../x", "a\\..\\..\\evil", "", "/", ".."}) {
        // Starts as true, so the check below shows that the call itself set it to false.
        bool made = true;
        EXPECT_EQ(extract(name, "x", 0x81A40000, &made), ZipError::BadName) << name;
        EXPECT_FALSE(made) << name;
    }
    // Not even the harmless first part of a name, such as "ok", may appear: the whole name is
    // checked before the first folder is made.
    EXPECT_EQ(commandOutput("find '" + destination.path + "' -mindepth 1 | wc -l"), "0\n");
}

// A link already in the destination is never followed, and link entries
// are never made.
TEST_F(ZipExtract, LinksAreNeitherFollowedNorMade) {
    // Two links are laid out: one where a folder is expected on the way, one at the target's own
    // name. They meet different steps, the openat in enterFolders and the final rename.
    ASSERT_EQ(::symlink(outside.path.c_str(), destination.file("out").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("target").c_str(), destination.file("link.txt").c_str()), 0);
    // mkdirat finds the name taken, and openat then fails on the link because of O_NOFOLLOW.
    EXPECT_EQ(extract("out/x.txt", "escaped"), ZipError::FileSystem);
    // This succeeds, because the rename replaces the link itself and does not touch what it points
    // to.
    EXPECT_EQ(extract("link.txt", "replaced"), ZipError::None);
    EXPECT_EQ(extract("made-link", outside.file("target"), 0xA1ED0000), ZipError::Link);
    EXPECT_EQ(commandOutput("ls -A '" + outside.path + "' | wc -l"), "0\n");
    struct stat st;
    // lstat looks at the name itself; stat would follow a link and could not tell whether it had
    // been replaced.
    ASSERT_EQ(::lstat(destination.file("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(textOf(readFileBytes(destination.file("link.txt"))), "replaced");
    EXPECT_NE(::lstat(destination.file("made-link").c_str(), &st), 0);
}

TEST_F(ZipExtract, FoldersFilesModesAndDates) {
    bool made = false;
    // The slash at the end adds no component, so "d/" makes d itself. The flags word asks for
    // rwxrwxrwx, which the last check of this test finds reduced.
    EXPECT_EQ(extract("d/", "", 0x41FF0000, &made), ZipError::None);
    EXPECT_TRUE(made);
    // A file entry without data is no file, and makes no folder either.
    EXPECT_EQ(extract("d/e/empty", "", 0x81A40000, &made), ZipError::None);
    EXPECT_FALSE(made);
    ZipExtractRequest request;
    request.name = "d/all.sh";
    // 0x08000000 is the set-user-ID bit, octal 4000 in the upper half; together with mode 0777 it
    // asks for more than may be kept.
    request.flags = 0x81FF0000 | 0x08000000;
    request.modifiedSeconds = 1600000000;
    request.memory = reinterpret_cast<const uint8_t*>("#!/bin/sh\n");
    request.memoryLength = 10;
    EXPECT_EQ(extractZipEntry(root, request, 1 << 20, &made), ZipError::None);
    struct stat st;
    ASSERT_EQ(::stat(destination.file("d/all.sh").c_str(), &st), 0);
    // umask can be read just by setting it, so the second call puts the old value back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // The mask 07777 takes in the set-id bits, so a surviving one would fail the comparison. With
    // a umask of 022 the expected mode is 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755 & ~mask);
    EXPECT_EQ(st.st_mtime, 1600000000);
    EXPECT_NE(::stat(destination.file("d/e").c_str(), &st), 0);
    ASSERT_EQ(::stat(destination.file("d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755 & ~mask);
    // Nothing temporary is left.
    EXPECT_EQ(commandOutput("find '" + destination.path + "' -name '.tuvo-*' | wc -l"), "0\n");
}

// A caller that stops the work (asked before each piece of data) leaves
// nothing at the entry's name, for an archive's entry and for bytes in
// memory alike.
TEST_F(ZipExtract, AStoppedEntryLeavesNothing) {
    // 1 MiB makes at least 16 pieces of at most 64 KiB, so a stop at the third question comes well
    // before the end on both paths.
    std::string text = longText(1 << 20);
    std::vector<uint8_t> archive;
    ASSERT_EQ(writeZipArchive({entryOf("t.txt", text, true)}, archive, nullptr), ZipError::None);
    ZipDirectory directory;
    ASSERT_EQ(readZipDirectory(archive.data(), archive.size(), directory), ZipError::None);
    for (bool fromArchive : {true, false}) {
        ZipExtractRequest request;
        request.name = "t.txt";
        request.flags = 0x81A40000;
        if (fromArchive) {
            request.archive = archive.data();
            request.archiveLength = archive.size();
            request.entry = &directory.entries[0];
        } else {
            request.memory = reinterpret_cast<const uint8_t*>(text.data());
            request.memoryLength = text.size();
        }
        int asked = 0;
        // True for the first two questions and false for the third, so two pieces have been
        // written to the temporary file when the work stops.
        request.proceed = [&] { return ++asked < 3; };
        bool made = true;
        EXPECT_EQ(extractZipEntry(root, request, 1 << 24, &made), ZipError::Stopped);
        // Exactly 3: after a refusal neither the decoder nor the loop over memory may ask again.
        EXPECT_EQ(asked, 3);
        EXPECT_FALSE(made);
        // ls -A lists names that begin with a dot, so a temporary file left behind would be
        // counted as well.
        EXPECT_EQ(commandOutput("ls -A '" + destination.path + "' | wc -l"), "0\n");
    }
}

// A damaged entry leaves nothing at its name, not even a part.
TEST_F(ZipExtract, AFailedEntryLeavesNothing) {
    std::string text = longText(100000);
    std::vector<uint8_t> archive;
    ASSERT_EQ(writeZipArchive({entryOf("t.txt", text, true)}, archive, nullptr), ZipError::None);
    // Replaces the CRC in the central record with 0, which differs from that of this text; the
    // sizes and the stream stay as written, so nothing else can cause the refusal.
    put32At(archive, centralAt(archive) + 16, 0);
    ZipDirectory directory;
    ASSERT_EQ(readZipDirectory(archive.data(), archive.size(), directory), ZipError::None);
    ZipExtractRequest request;
    request.name = "t.txt";
    request.flags = 0x81A40000;
    request.archive = archive.data();
    request.archiveLength = archive.size();
    request.entry = &directory.entries[0];
    bool made = true;
    // The decoder's own error reaches the caller unchanged and is not turned into FileSystem, so
    // the cause stays visible.
    EXPECT_EQ(extractZipEntry(root, request, 1 << 20, &made), ZipError::CrcMismatch);
    EXPECT_FALSE(made);
    EXPECT_EQ(commandOutput("ls -A '" + destination.path + "' | wc -l"), "0\n");
}

}  // namespace
}  // namespace tuvo
