// The byte sources of media parsers: memory chunks, device files and
// temporary files answer reads, seeks and writes alike; the saved-position
// protocol lets a reader resume where it stopped while a writer appends;
// a box view fails reads past its end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/linux/player/LinuxFileSystem.h"
#include "player/media/BufferedDataSource.h"
#include "player/media/FileDataSource.h"
#include "player/media/MediaDataSubrange.h"
#include "player/media/TempFileDataSource.h"
#include "player/media/tests/MediaTestSupport.h"

namespace tuvo {
namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

std::vector<uint8_t> readAll(MediaDataSource& source, size_t count) {
    std::vector<uint8_t> out(count);
    size_t got = 0;
    EXPECT_TRUE(source.read(out.data(), count, &got));
    out.resize(got);
    return out;
}

TEST(BufferedDataSource, ReadsAndWritesAcrossChunkBoundaries) {
    // Writes of many sizes (some across the 256 KiB chunks), then reads
    // from positions around each boundary, against the bytes written.
    BufferedDataSource source;
    std::vector<uint8_t> expected;
    std::mt19937 random(7);
    while (expected.size() < size_t(3 * BufferedDataSource::kChunkBytes + 1000)) {
        std::vector<uint8_t> piece = pattern(random() % 200000 + 1, uint32_t(expected.size()));
        ASSERT_TRUE(source.seek(0, kMediaSeekEnd, nullptr));
        ASSERT_TRUE(source.write(piece.data(), piece.size()));
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(source.currentSize(), int64_t(expected.size()));
    for (int64_t boundary = 0; boundary <= 3 * BufferedDataSource::kChunkBytes; boundary += BufferedDataSource::kChunkBytes) {
        for (int64_t start : {boundary - 5, boundary, boundary + 3}) {
            if (start < 0)
                continue;
            ASSERT_TRUE(source.seekTo(start));
            size_t count = size_t(BufferedDataSource::kChunkBytes + 17);
            std::vector<uint8_t> got = readAll(source, count);
            size_t want = std::min(count, expected.size() - size_t(start));
            ASSERT_EQ(got.size(), want);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + start)) << start;
            EXPECT_EQ(source.position(), start + int64_t(want));
        }
    }
}

TEST(BufferedDataSource, PositionsFollowTheEdgeRules) {
    BufferedDataSource source;
    std::vector<uint8_t> hundred = pattern(100, 1);
    ASSERT_TRUE(source.write(hundred.data(), hundred.size()));
    // A read at the end gives nothing and succeeds.
    EXPECT_TRUE(readAll(source, 10).empty());
    // A seek beyond the end stops at the size.
    int64_t at = 0;
    EXPECT_TRUE(source.seek(50, kMediaSeekCurrent, &at));
    EXPECT_EQ(at, 100);
    // A negative position is kept; reads from it give nothing.
    EXPECT_TRUE(source.seek(-120, kMediaSeekEnd, &at));
    EXPECT_EQ(at, -20);
    EXPECT_FALSE(source.tell(&at));
    EXPECT_TRUE(readAll(source, 10).empty());
    // Writing 10 bytes at position 5 leaves size and position at 15.
    ASSERT_TRUE(source.seekTo(5));
    ASSERT_TRUE(source.write(hundred.data(), 10));
    EXPECT_EQ(source.currentSize(), 15);
    EXPECT_EQ(source.position(), 15);
}

TEST(MediaDataSource, ReadersResumeAtTheSavedPositionWhileAWriterAppends) {
    BufferedDataSource source;
    std::vector<uint8_t> bytes = pattern(64, 2);
    ASSERT_TRUE(source.write(bytes.data(), 16));
    // lock(Restore) with nothing saved saves the current position (16,
    // where the write left it) instead of moving.
    source.lock(MediaLockPosition::Restore);
    EXPECT_EQ(source.savedPosition(), 16);
    ASSERT_TRUE(source.seekTo(0));
    source.unlock(MediaUnlockPosition::Save);
    EXPECT_EQ(source.savedPosition(), 0);
    // A reader takes 8 bytes and saves; a writer appends meanwhile.
    {
        MediaReadScope read(&source);
        EXPECT_EQ(readAll(source, 8), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
        read.consume();
    }
    source.lock(MediaLockPosition::Keep);
    source.seek(0, kMediaSeekEnd, nullptr);
    source.write(bytes.data() + 16, 48);
    source.unlock(MediaUnlockPosition::Keep);
    // A reader that comes short does not save: it reads the same bytes
    // again.
    for (int pass = 0; pass < 2; ++pass) {
        MediaReadScope read(&source);
        EXPECT_EQ(readAll(source, 4), std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12)) << pass;
    }
    EXPECT_EQ(source.savedPosition(), 8);
}

TEST(MediaDataSubrange, ReadsStayInsideTheBox) {
    BufferedDataSource source;
    std::vector<uint8_t> bytes = pattern(40, 3);
    source.write(bytes.data(), bytes.size());
    source.seekTo(10);
    MediaDataSubrange box(&source, 12);
    EXPECT_TRUE(box.isView());
    EXPECT_EQ(box.end(), 22);
    EXPECT_EQ(readAll(box, 8), std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 18));
    EXPECT_EQ(box.remaining(), 4);
    // A view of the view reads the same source.
    MediaDataSubrange inner(&box, 2);
    EXPECT_EQ(inner.source(), &source);
    // Past the end: the source moves on by the count and the read fails.
    size_t got = 1;
    uint8_t out[8];
    EXPECT_FALSE(box.read(out, 8, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(source.position(), 26);
}

class FileSources : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CACHE_HOME", dir_.path.c_str(), 1);
        files_ = std::make_unique<LinuxFileSystem>(dir_.path, dir_.path, "media-test");
    }
    test::MediaTemporaryDirectory dir_;
    std::unique_ptr<LinuxFileSystem> files_;
};

TEST_F(FileSources, ADeviceFileIsReadAndNeverWritten) {
    std::vector<uint8_t> bytes = pattern(70000, 4);
    std::string path = dir_.path + "/clip.bin";
    ASSERT_TRUE(files_->writeWholeFile(path.c_str(), bytes.data(), int64_t(bytes.size()), kOpenWrite | kOpenCreate));
    FileDataSource missing(dir_.path + "/absent.bin", files_.get());
    EXPECT_FALSE(missing.open());
    int64_t at = 0;
    EXPECT_FALSE(missing.tell(&at));
    EXPECT_EQ(at, -1);
    EXPECT_FALSE(missing.size(&at));
    EXPECT_EQ(at, 0);

    FileDataSource source(path, files_.get());
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.currentSize(), 70000);
    ASSERT_TRUE(source.seek(-100, kMediaSeekEnd, &at));
    EXPECT_EQ(at, 69900);
    EXPECT_EQ(readAll(source, 200), std::vector<uint8_t>(bytes.end() - 100, bytes.end()));
    EXPECT_FALSE(source.write(bytes.data(), 4));
}

TEST_F(FileSources, ATemporaryFileGrowsAsChunksArrive) {
    TempFileDataSource source(files_.get());
    EXPECT_FALSE(source.isOpen());
    ASSERT_TRUE(source.open());
    std::vector<uint8_t> bytes = pattern(300000, 5);
    for (size_t at = 0; at < bytes.size(); at += 65536) {
        source.lock(MediaLockPosition::Keep);
        ASSERT_TRUE(source.seek(0, kMediaSeekEnd, nullptr));
        ASSERT_TRUE(source.write(bytes.data() + at, std::min<size_t>(65536, bytes.size() - at)));
        source.unlock(MediaUnlockPosition::Keep);
    }
    EXPECT_EQ(source.currentSize(), 300000);
    ASSERT_TRUE(source.seekTo(1000));
    EXPECT_EQ(readAll(source, 100), std::vector<uint8_t>(bytes.begin() + 1000, bytes.begin() + 1100));
    // The file has no name in the cache directory.
    EXPECT_FALSE(test::directoryHoldsFiles(dir_.path + "/tuvo"));
    // reopen gives a new, empty file.
    EXPECT_TRUE(source.reopen());
    EXPECT_EQ(source.currentSize(), 0);
}

}  // namespace
}  // namespace tuvo
