// Support of the media tests: temporary directories, and fixtures made by
// FFmpeg from its lavfi sources at test time (once per build folder) with
// ffprobe's packet lists as the oracle of the demultiplexers.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/media/BufferedDataSource.h"
#include "player/media/FlvTags.h"
#include "player/media/MediaMessage.h"
#include "tools/tests/TestData.h"

namespace tuvo::test {

// A directory under /tmp, removed with everything in it at the end.
class MediaTemporaryDirectory {
public:
    MediaTemporaryDirectory() {
        char name[] = "/tmp/tuvo-media-XXXXXX";
        const char* made = mkdtemp(name);
        path = made ? made : "";
    }
    ~MediaTemporaryDirectory() {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    MediaTemporaryDirectory(const MediaTemporaryDirectory&) = delete;
    MediaTemporaryDirectory& operator=(const MediaTemporaryDirectory&) = delete;
    std::string path;
};

// Whether the directory holds anything but "." and "..".
inline bool directoryHoldsFiles(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            found = true;
    }
    closedir(dir);
    return found;
}

// The output of a shell command (empty when it fails).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    return pclose(pipe) == 0 ? out : std::string();
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The fixture folder of the media tests (made when missing).
inline std::string mediaFixtureDir() {
    std::string dir = testDataPath("TUVO_MEDIA_FIXTURE_DIR");
    mkdir(dir.c_str(), 0755);
    return dir;
}

// A file FFmpeg makes with `arguments` (the output path is added at the
// end), once per build folder; renamed into place when complete. Empty when
// FFmpeg fails.
inline std::string ffmpegFixture(const std::string& name, const std::string& arguments) {
    std::string path = mediaFixtureDir() + "/" + name;
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::string tmp = mediaFixtureDir() + "/tmp." + std::to_string(getpid()) + "." + name;
    std::string command = "ffmpeg -nostdin -loglevel error -y " + arguments + " '" + tmp + "'";
    if (std::system(command.c_str()) != 0)
        return std::string();
    rename(tmp.c_str(), path.c_str());
    return path;
}

// A packet as ffprobe lists it (timestamps in the stream's time base;
// kNoTime when ffprobe has none).
struct ProbedPacket {
    static constexpr int64_t kNoTime = INT64_MIN;
    int32_t stream = 0;
    int64_t pts = kNoTime, dts = kNoTime;
    int64_t size = 0, pos = -1;
    bool key = false;
};

inline int64_t probedNumber(const std::string& field) {
    if (field.empty() || field == "N/A")
        return ProbedPacket::kNoTime;
    return std::stoll(field);
}

inline std::vector<std::string> splitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    if (!line.empty() && line.back() == separator)
        fields.push_back(std::string());
    return fields;
}

// ffprobe -show_packets of a file; extra options go before the file (for
// MP4: -ignore_editlist 1, so that times are the tables' own; see
// probeMp4Packets).
inline std::vector<ProbedPacket> probePackets(const std::string& path, const std::string& options = "") {
    std::string out = commandOutput("ffprobe -v error " + options +
                                    " -show_entries packet=stream_index,pts,dts,size,pos,flags -of csv=p=0 '" + path + "'");
    std::vector<ProbedPacket> packets;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = splitFields(line, ',');
        if (f.size() < 6)
            continue;
        ProbedPacket p;
        p.stream = int32_t(std::stol(f[0]));
        p.pts = probedNumber(f[1]);
        p.dts = probedNumber(f[2]);
        p.size = std::stoll(f[3]);
        p.pos = probedNumber(f[4]);
        p.key = !f[5].empty() && f[5][0] == 'K';
        packets.push_back(p);
    }
    return packets;
}

// The key=value lines ffprobe gives for one section of a file, by stream
// (-1: the format), e.g. probeFields(path, "stream=codec_name,time_base").
inline std::map<int32_t, std::map<std::string, std::string>> probeStreams(const std::string& path,
                                                                          const std::string& options = "") {
    std::string out = commandOutput("ffprobe -v error " + options + " -show_streams -show_format -of flat=s=_ '" +
                                    path + "'");
    std::map<int32_t, std::map<std::string, std::string>> streams;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        int32_t stream = -1;
        if (key.rfind("streams_stream_", 0) == 0) {
            size_t end = key.find('_', 15);
            stream = int32_t(std::stol(key.substr(15, end - 15)));
            key = key.substr(end + 1);
        } else if (key.rfind("format_", 0) == 0) {
            key = key.substr(7);
        } else {
            continue;
        }
        streams[stream][key] = value;
    }
    return streams;
}

// An MP4 file's packets as the player reads them: pictures decoded at the
// tables' own times (-ignore_editlist 1) and shown where the edit list
// places them, sound where the edit list places it (as ffprobe reads them
// by default), a time before the start counting as 0.
inline std::vector<ProbedPacket> probeMp4Packets(const std::string& path) {
    std::vector<ProbedPacket> packets = probePackets(path, "-ignore_editlist 1");
    std::vector<ProbedPacket> edited = probePackets(path);
    auto streams = probeStreams(path);
    std::map<int32_t, size_t> next;
    std::map<int32_t, std::vector<const ProbedPacket*>> byStream;
    for (const ProbedPacket& p : edited)
        byStream[p.stream].push_back(&p);
    for (ProbedPacket& p : packets) {
        std::string type = streams[p.stream]["codec_type"];
        if (type != "audio" && type != "video")
            continue;
        size_t i = next[p.stream]++;
        if (i >= byStream[p.stream].size())
            continue;
        const ProbedPacket& e = *byStream[p.stream][i];
        if (type == "audio")
            p.dts = e.dts == ProbedPacket::kNoTime ? e.dts : std::max<int64_t>(e.dts, 0);
        p.pts = e.pts == ProbedPacket::kNoTime ? e.pts : std::max<int64_t>(e.pts, 0);
    }
    return packets;
}

// An FLV file holding one script-data tag with the payload.
inline std::vector<uint8_t> flvWithScriptData(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> flv = {'F', 'L', 'V', 1, 0, 0, 0, 0, 9, 0, 0, 0, 0};
    uint32_t n = uint32_t(payload.size());
    std::vector<uint8_t> tag = {18, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0, 0, 0, 0, 0, 0};
    tag.insert(tag.end(), payload.begin(), payload.end());
    flv.insert(flv.end(), tag.begin(), tag.end());
    uint32_t t = uint32_t(tag.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        flv.push_back(uint8_t(t >> shift));
    return flv;
}

// What flvmeta reads in a script-data payload, flattened by
// flv_script_data.py: "name/0/member" paths to values; "" holds the top
// level's names in order, comma-separated. Empty when flvmeta fails.
inline std::map<std::string, std::string> flvmetaFields(const std::vector<uint8_t>& payload, const std::string& event) {
    std::string path = mediaFixtureDir() + "/script." + std::to_string(getpid()) + ".flv";
    writeFileBytes(path, flvWithScriptData(payload));
    std::string out = commandOutput("python3 '" + testDataPath("TUVO_FLV_SCRIPT_DATA") + "' '" + path + "' " + event);
    unlink(path.c_str());
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            fields[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return fields;
}

// The tags of an FLV file as media messages, read with the progressive
// stream's tag reader (checked against ffprobe in its tests).
inline std::vector<std::unique_ptr<MediaMessage>> readFlvMessages(const std::string& path) {
    std::vector<std::unique_ptr<MediaMessage>> out;
    std::vector<uint8_t> bytes = fileBytes(path);
    BufferedDataSource source;
    source.write(bytes.data(), bytes.size());
    source.seekTo(0);
    if (!skipFlvFileHeader(&source))
        return out;
    FlvTagHeader header;
    uint8_t previous[4];
    while (readFlvTagHeader(&source, &header)) {
        std::unique_ptr<MediaMessage> m = MediaMessage::fromTagHeader(header.bytes);
        if (!m->setLength(header.dataSize()) || !source.readExactly(m->payload(), header.dataSize()))
            break;
        source.readExactly(previous, 4);
        out.push_back(std::move(m));
    }
    return out;
}

// The video messages among them.
inline std::vector<const MediaMessage*> videoMessages(const std::vector<std::unique_ptr<MediaMessage>>& all) {
    std::vector<const MediaMessage*> out;
    for (const auto& m : all) {
        if (m->isVideo())
            out.push_back(m.get());
    }
    return out;
}

}  // namespace tuvo::test
