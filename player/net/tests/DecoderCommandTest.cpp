// Decoder commands and their lists: the frame kind and class a message
// gets, the reference counts, and the back buffer's rules (its byte
// bounds, trimming behind a time, dropping a group of pictures with its
// configuration kept for a replay).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/net/netstream/DecoderCommand.h"

namespace tuvo {
namespace {

std::unique_ptr<MediaMessage> message(uint8_t type, std::vector<uint8_t> bytes, uint32_t ms = 0) {
    auto m = std::make_unique<MediaMessage>(type);
    m->append(bytes.data(), bytes.size());
    m->setTimestamp(ms);
    return m;
}

// A video command of a frame type (1 key, 2 inter, 3 disposable) and a
// payload of `bytes` bytes (Sorenson), or an H.264 configuration.
DecoderCommand* video(uint32_t ms, uint8_t frameType, uint32_t bytes = 16) {
    std::vector<uint8_t> b(bytes, 0);
    b[0] = uint8_t(frameType << 4 | 2);
    return DecoderCommand::fromMessage(message(kMessageVideo, b, ms));
}

DecoderCommand* avcConfig(uint32_t ms) {
    return DecoderCommand::fromMessage(message(kMessageVideo, {0x17, 0, 0, 0, 0, 1}, ms));
}

DecoderCommand* sound(uint32_t ms, uint32_t bytes = 16) {
    std::vector<uint8_t> b(bytes, 0);
    b[0] = 0x2f;  // MP3
    return DecoderCommand::fromMessage(message(kMessageAudio, b, ms));
}

std::vector<int32_t> times(const std::vector<DecoderCommand*>& list) {
    std::vector<int32_t> out;
    for (const DecoderCommand* c : list)
        out.push_back(c->timestamp());
    return out;
}

struct KindCase {
    const char* what;
    uint8_t type;
    std::vector<uint8_t> bytes;
    uint32_t commandType, frameKind;
    uint8_t commandClass;
};

TEST(DecoderCommand, EachMessageGetsItsFrameKindAndClass) {
    const KindCase cases[] = {
        {"Sorenson key frame", kMessageVideo, {0x12, 0}, kCommandVideo, kFrameKey, kClassPlain},
        {"Sorenson inter frame", kMessageVideo, {0x22, 0}, kCommandVideo, kFrameInter, kClassPlain},
        {"disposable inter frame", kMessageVideo, {0x32, 0}, kCommandVideo, kFrameDisposable, kClassPlain},
        {"generated key frame", kMessageVideo, {0x42, 0}, kCommandVideo, kFramePlain, kClassPlain},
        {"frame type 0", kMessageVideo, {0x02, 0}, kCommandVideo, kFramePlain, kClassPlain},
        {"frame type 6", kMessageVideo, {0x62, 0}, kCommandVideo, kFramePlain, kClassPlain},
        {"H.264 key picture", kMessageVideo, {0x17, 1, 0, 0, 0}, kCommandVideo, kFrameKey, kClassAvcVideo},
        {"H.264 configuration", kMessageVideo, {0x17, 0, 0, 0, 0}, kCommandVideo, kFrameHeader, kClassAvcVideo},
        {"H.264 end of sequence", kMessageVideo, {0x27, 2, 0, 0, 0}, kCommandVideo, kFrameHeader, kClassAvcVideo},
        {"H.264 info frame", kMessageVideo, {0x57, 0}, kCommandVideo, kFramePlain, kClassAvcVideo},
        {"MP3", kMessageAudio, {0x2f, 1}, kCommandAudio, kFramePlain, kClassPlain},
        {"AAC frame", kMessageAudio, {0xaf, 1}, kCommandAudio, kFramePlain, kClassAacAudio},
        {"AAC configuration", kMessageAudio, {0xaf, 0}, kCommandAudio, kFrameHeader, kClassAacAudio},
        {"format 13", kMessageAudio, {0xd0, 1}, kCommandAudio, kFramePlain, kClassAacAudio},
        {"empty sound", kMessageAudio, {}, kCommandAudioGap, kFramePlain, kClassAudioGap},
    };
    for (const KindCase& k : cases) {
        DecoderCommand* c = DecoderCommand::fromMessage(message(k.type, k.bytes, 40));
        EXPECT_EQ(c->type(), k.commandType) << k.what;
        EXPECT_EQ(c->frameKind(), k.frameKind) << k.what;
        EXPECT_EQ(c->commandClass(), k.commandClass) << k.what;
        EXPECT_EQ(c->length(), k.bytes.size()) << k.what;
        EXPECT_EQ(c->timestamp(), 40) << k.what;
        c->release();
    }
}

TEST(DecoderCommand, APictureShowsAtItsCompositionTimeAndTheMessageCanBeTaken) {
    DecoderCommand* c = DecoderCommand::fromMessage(message(kMessageVideo, {0x27, 1, 0, 0, 80, 9}, 200));
    EXPECT_EQ(c->presentationTime(), 280);
    ASSERT_NE(c->payload(), nullptr);
    EXPECT_EQ(c->payload()[5], 9);
    std::unique_ptr<MediaMessage> m = c->takeMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->timestamp(), 200u);
    EXPECT_EQ(c->payload(), nullptr);
    EXPECT_EQ(c->timestamp(), 200);
    c->release();
    DecoderCommand* gap = DecoderCommand::audioGap(500);
    EXPECT_EQ(gap->type(), kCommandAudioGap);
    EXPECT_EQ(gap->presentationTime(), 500);
    gap->release();
}

TEST(DecoderCommandList, ThePendingListKeepsDecoderOrderAndReferences) {
    DecoderCommandList pending;
    DecoderCommand* a = sound(0);
    DecoderCommand* b = video(10, 1);
    DecoderCommand* c = sound(20);
    pending.append(a);
    pending.append(c);
    pending.insertAt(1, b);
    EXPECT_EQ(times(pending.soundCommands()), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(pending.heldBytes(), 48u);
    DecoderCommand* taken = pending.removeAt(1);
    EXPECT_EQ(taken, b);
    EXPECT_EQ(pending.heldBytes(), 32u);
    // Recording takes a reference of the list's own.
    DecoderCommandList back;
    back.record(taken);
    EXPECT_EQ(taken->refCount(), 2);
    taken->release();
    EXPECT_EQ(taken->refCount(), 1);
}

TEST(DecoderCommandList, SoundGoesToListAAndPicturesToListBWithTheirKeyFrames) {
    DecoderCommandList back;
    DecoderCommand* made[] = {avcConfig(0), video(0, 1), sound(0), video(40, 2), DecoderCommand::audioGap(50),
                              video(80, 1), video(120, 3)};
    for (DecoderCommand* c : made) {
        EXPECT_TRUE(back.record(c));
        c->release();
    }
    EXPECT_EQ(times(back.soundCommands()), (std::vector<int32_t>{0, 50}));
    EXPECT_EQ(times(back.videoCommands()), (std::vector<int32_t>{0, 0, 40, 80, 120}));
    EXPECT_EQ(back.keyFrameIndex(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(back.heldBytes(), 6u + 16 * 5);
}

TEST(DecoderCommandList, DroppingTheFirstGroupKeepsItsConfigurationForTheReplay) {
    DecoderCommandList back;
    for (DecoderCommand* c : {avcConfig(0), video(0, 1), video(40, 2), video(80, 1), video(120, 2)}) {
        back.record(c);
        c->release();
    }
    back.dropFirstGroup();
    ASSERT_NE(back.latestHeader(), nullptr);
    EXPECT_EQ(back.latestHeader()->frameKind(), kFrameHeader);
    EXPECT_EQ(times(back.videoCommands()), (std::vector<int32_t>{80, 120}));
    EXPECT_EQ(back.keyFrameIndex(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(back.heldBytes(), 32u);
    DecoderCommandList replay;
    back.copyTo(replay);
    ASSERT_EQ(replay.size(), 3u);
    EXPECT_EQ(replay.at(0)->frameKind(), kFrameHeader);
    EXPECT_EQ(times(replay.soundCommands()), (std::vector<int32_t>{0, 80, 120}));
    EXPECT_EQ(replay.at(1)->refCount(), 2);  // shared by both lists
}

TEST(DecoderCommandList, TrimmingKeepsTheSoundAtTheTimeAndDropsWhatWasShown) {
    DecoderCommandList back;
    for (DecoderCommand* c : {video(0, 1), sound(0), video(40, 3), sound(50), video(80, 2), sound(100),
                              video(120, 1), video(160, 3)}) {
        back.record(c);
        c->release();
    }
    // Before every sound command nothing of list A goes.
    DecoderCommandList early;
    for (DecoderCommand* c : {sound(100), sound(150)}) {
        early.record(c);
        c->release();
    }
    early.trimTo(50);
    EXPECT_EQ(times(early.soundCommands()), (std::vector<int32_t>{100, 150}));
    // At 60: the sound at 50 stays (it sounds then), the disposable frame
    // shown at 40 goes, the group of the key frame at 0 stays (the second
    // key frame is not reached).
    back.trimTo(60);
    EXPECT_EQ(times(back.soundCommands()), (std::vector<int32_t>{50, 100}));
    EXPECT_EQ(times(back.videoCommands()), (std::vector<int32_t>{0, 80, 120, 160}));
    EXPECT_EQ(back.keyFrameIndex(), (std::vector<uint32_t>{0, 2}));
    // At 130 the second key frame is reached: the first group goes.
    back.trimTo(130);
    EXPECT_EQ(times(back.soundCommands()), (std::vector<int32_t>{100}));
    EXPECT_EQ(times(back.videoCommands()), (std::vector<int32_t>{120, 160}));
    EXPECT_EQ(back.keyFrameIndex(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(back.heldBytes(), 48u);
}

TEST(DecoderCommandList, PastItsBoundsTheBackBufferDropsOrRefuses) {
    const uint32_t mib = 1u << 20;
    // One key frame of just over 4 MiB and nothing disposable: a plain
    // picture is refused, and so is one past 3 MiB (any video past the
    // soft bound with fewer than two key frames); sound is taken until
    // the hard bound.
    {
        DecoderCommandList back;
        DecoderCommand* key = video(0, 1, 4 * mib + 16);
        EXPECT_TRUE(back.record(key));
        key->release();
        DecoderCommand* inter = video(40, 2);
        EXPECT_FALSE(back.record(inter));
        EXPECT_EQ(inter->refCount(), 1);
        inter->release();
        DecoderCommand* s = sound(40);
        EXPECT_FALSE(back.record(s));
        s->release();
        EXPECT_EQ(back.videoCommands().size(), 1u);
        // Forced, it is taken all the same.
        DecoderCommand* forced = video(80, 2);
        EXPECT_TRUE(back.record(forced, true));
        forced->release();
        // A new key frame starts again from nothing.
        DecoderCommand* next = video(120, 1);
        EXPECT_TRUE(back.record(next));
        next->release();
        EXPECT_EQ(times(back.videoCommands()), (std::vector<int32_t>{120}));
        EXPECT_EQ(back.heldBytes(), 16u);
    }
    // Between the bounds sound is still taken.
    {
        DecoderCommandList back;
        DecoderCommand* key = video(0, 1, 3 * mib + 16);
        back.record(key);
        key->release();
        DecoderCommand* s = sound(40);
        EXPECT_TRUE(back.record(s));
        s->release();
    }
    // Disposable frames go first; with two key frames the first group.
    {
        DecoderCommandList back;
        for (DecoderCommand* c : {video(0, 1, 2 * mib), video(40, 3, mib + 16), video(80, 1, 16)}) {
            back.record(c);
            c->release();
        }
        DecoderCommand* c = video(120, 2, 16);
        EXPECT_TRUE(back.record(c));
        c->release();
        EXPECT_EQ(times(back.videoCommands()), (std::vector<int32_t>{0, 80, 120}));
        DecoderCommand* big = video(160, 2, 2 * mib);
        back.record(big);
        big->release();
        DecoderCommand* more = video(200, 2, 16);
        EXPECT_TRUE(back.record(more));
        more->release();
        EXPECT_EQ(times(back.videoCommands()), (std::vector<int32_t>{80, 120, 160, 200}));
        EXPECT_EQ(back.keyFrameIndex(), (std::vector<uint32_t>{0}));
    }
}

}  // namespace
}  // namespace tuvo
