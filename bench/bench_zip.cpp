// Extraction of an archive of about 100 MB (126 entries of 1.25 MB of
// random letters, deflated) into a fresh folder, beside Info-ZIP's unzip
// extracting the same file. Both read the archive file and write every
// entry; ours checks each name, decodes with its CRC-32 check and renames
// each file into place, as ZipArchive.extractFiles does. Counters: the
// processor seconds of both (ours: this thread; unzip: the child's user
// and system time) and their ratio (goal ≤ 1.2).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/ProcessRun.h"
#include "player/base/zip/ZipDirectory.h"
#include "player/base/zip/ZipExtraction.h"
#include "player/base/zip/ZipWriter.h"

using namespace tuvo;

namespace {

// One archive of random letters is built, and each iteration then extracts it twice into new
// folders, first with the project's own code and then with unzip, adding up the processor time of
// each. The archive is written on first use, before the loop, so making it is not timed. Creating
// and removing the folders also stays outside the measured spans. A single failed extraction on
// either side marks the whole benchmark as failed.
constexpr int kEntries = 126;
// 126 entries of this size are 157.5 MB of text. A random letter out of 26 carries about 4.7 bits,
// so deflate can bring that to some 93 MB at best.
constexpr size_t kEntryBytes = 1250000;

const std::string& archivePath() {
    static std::string path = [] {
        std::vector<std::string> texts(kEntries);
        // A fixed seed gives the same text on every run. It must not be 0, since the shifts and
        // xors below would then yield 0 forever.
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        for (std::string& t : texts) {
            t.resize(kEntryBytes);
            for (char& c : t) {
                seed ^= seed << 13;
                seed ^= seed >> 7;
                seed ^= seed << 17;
                c = char('a' + seed % 26);
            }
        }
        // The entries only point into texts, so the strings must stay alive and unchanged until
        // the archive is written.
        std::vector<ZipWriteEntry> entries(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            // Ten entries share a folder: number 57 becomes part5/file57.txt.
            entries[size_t(i)].name = "part" + std::to_string(i / 10) + "/file" + std::to_string(i) + ".txt";
            entries[size_t(i)].data = reinterpret_cast<const uint8_t*>(texts[size_t(i)].data());
            entries[size_t(i)].length = texts[size_t(i)].size();
            entries[size_t(i)].flags = 0x81A40000;
        }
        std::vector<uint8_t> out;
        writeZipArchive(entries, out, nullptr);
        std::string file = "/tmp/tuvo-bench-zip.zip";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        return file;
    }();
    return path;
}

std::string freshFolder() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tuvo-bench-unzip-XXXXXX";
    return mkdtemp(pattern);
}

void removeFolder(const std::string& path) { std::system(("rm -rf '" + path + "'").c_str()); }

bool extractOurs(const std::string& archive, const std::string& folder) {
    std::ifstream in(archive, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ZipDirectory directory;
    if (readZipDirectory(bytes.data(), bytes.size(), directory) != ZipError::None)
        return false;
    // If the folder can't be opened, ok starts out false and no entry is tried.
    int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = root >= 0;
    for (const ZipDirectoryEntry& e : directory.entries) {
        ZipExtractRequest request;
        request.name = e.name;
        request.flags = e.externalAttributes;
        request.archive = bytes.data();
        request.archiveLength = bytes.size();
        request.entry = &e;
        bool made = false;
        // Once ok is false the call is skipped, so the first failure ends the extraction while the
        // loop runs out. An entry that reports no error but leaves made false counts as failed
        // too.
        ok = ok && extractZipEntry(root, request, uint64_t(1) << 32, &made) == ZipError::None && made;
    }
    if (root >= 0)
        ::close(root);
    return ok;
}

void BM_ExtractBesideUnzip(benchmark::State& state) {
    const std::string& archive = archivePath();
    double ours = 0, theirs = 0, runs = 0;
    bool ok = true;
    for (auto _ : state) {
        std::string folder = freshFolder();
        double start = bench::threadCpuSeconds();
        // The call stands before ok so that it still runs, and is still timed, after an earlier
        // failure.
        ok = extractOurs(archive, folder) && ok;
        ours += bench::threadCpuSeconds() - start;
        removeFolder(folder);
        folder = freshFolder();
        bench::ProcessRun run = bench::runProcess({"/usr/bin/unzip", "-qq", "-o", archive, "-d", folder}, "/dev/null");
        ok = run.succeeded && ok;
        theirs += run.cpuSeconds;
        removeFolder(folder);
        runs += 1;
    }
    if (!ok)
        state.SkipWithError("an extraction failed");
    state.counters["ours_s"] = ours / runs;
    state.counters["unzip_s"] = theirs / runs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_ExtractBesideUnzip)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
