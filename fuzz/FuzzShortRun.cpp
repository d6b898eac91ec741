// The short run of a fuzz target that the sanitizer builds make without
// libFuzzer (GCC has none): every file of the seed corpus, then a fixed
// number of inputs mutated from them by a seeded generator, so that a run
// is the same on every machine. A finding stops the process (the sanitizers
// abort, a target's check aborts); the input that found it is written to
// the working directory first, to be run again with
//     <target> <file>
// Usage: <target> [--inputs=N] [--seed=S] CORPUS_DIRECTORY_OR_FILE...
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// The sanitizers' runtime has it; a build without one has no findings of
// theirs to report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

constexpr size_t kMaxLength = 4096;

// The input being run, for the death callback.
std::vector<uint8_t> gCurrent;
const char* gTarget = "fuzz";

void writeCurrent() {
    std::string name = std::string("failing-input-") + gTarget;
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(gCurrent.data(), 1, gCurrent.size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz short run: the failing input (%zu bytes) is in %s\n", gCurrent.size(),
                     name.c_str());
    }
}

// A target's own check aborts.
void onAbort(int) {
    writeCurrent();
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

void run(const std::vector<uint8_t>& input) {
    gCurrent = input;
    // A copy of exactly the input's size, so that a read past its end is
    // one past the allocation.
    std::vector<uint8_t> exact(input);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

// xorshift64*: small and the same everywhere.
struct Random {
    uint64_t state;
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

void mutate(std::vector<uint8_t>& b, const std::vector<std::vector<uint8_t>>& corpus, Random& r) {
    static const uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
                                            0xFFFFFFFF};
    switch (r.below(7)) {
    case 0:  // flip a bit
        if (!b.empty())
            b[r.below(b.size())] ^= uint8_t(1u << r.below(8));
        break;
    case 1:  // a random byte
        if (!b.empty())
            b[r.below(b.size())] = uint8_t(r.next());
        break;
    case 2: {  // an interesting value of 1, 2 or 4 bytes, either order
        if (b.empty())
            break;
        uint32_t v = kInteresting[r.below(std::size(kInteresting))];
        size_t width = size_t(1) << r.below(3);
        size_t at = r.below(b.size());
        bool big = r.below(2) != 0;
        for (size_t i = 0; i < width && at + i < b.size(); ++i)
            b[at + i] = uint8_t(v >> (8 * (big ? width - 1 - i : i)));
        break;
    }
    case 3: {  // insert random bytes
        size_t n = 1 + r.below(16);
        size_t at = r.below(b.size() + 1);
        std::vector<uint8_t> bytes(n);
        for (uint8_t& x : bytes)
            x = uint8_t(r.next());
        b.insert(b.begin() + ptrdiff_t(at), bytes.begin(), bytes.end());
        break;
    }
    case 4: {  // erase a stretch
        if (b.empty())
            break;
        size_t at = r.below(b.size());
        size_t n = 1 + r.below(std::min<size_t>(b.size() - at, 64));
        b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
        break;
    }
    case 5: {  // repeat a stretch
        if (b.empty())
            break;
        size_t at = r.below(b.size());
        size_t n = 1 + r.below(std::min<size_t>(b.size() - at, 64));
        std::vector<uint8_t> stretch(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
        size_t to = r.below(b.size() + 1);
        b.insert(b.begin() + ptrdiff_t(to), stretch.begin(), stretch.end());
        break;
    }
    default: {  // a stretch of another seed over this one
        const std::vector<uint8_t>& other = corpus[r.below(corpus.size())];
        if (other.empty() || b.empty())
            break;
        size_t from = r.below(other.size());
        size_t n = 1 + r.below(std::min<size_t>(other.size() - from, 256));
        size_t at = r.below(b.size());
        if (at + n > b.size())
            b.resize(at + n);
        std::copy(other.begin() + ptrdiff_t(from), other.begin() + ptrdiff_t(from + n), b.begin() + ptrdiff_t(at));
        break;
    }
    }
    if (b.size() > kMaxLength)
        b.resize(kMaxLength);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files of a directory in name order (or the file itself).
std::vector<std::string> filesOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode))
        return {path};
    std::vector<std::string> out;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string full = path + "/" + e->d_name;
            if (e->d_name[0] != '.' && stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                out.push_back(full);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* slash = std::strrchr(argv[0], '/'))
        gTarget = slash + 1;
    else
        gTarget = argv[0];
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(writeCurrent);
    signal(SIGABRT, onAbort);
    long inputs = 0;
    uint64_t seed = 1;
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--inputs=", 9) == 0) {
            inputs = std::strtol(argv[i] + 9, nullptr, 10);
        } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            seed = std::strtoull(argv[i] + 7, nullptr, 10);
        } else {
            for (const std::string& file : filesOf(argv[i])) {
                corpus.push_back(readFile(file));
                if (corpus.back().size() > kMaxLength)
                    corpus.back().resize(kMaxLength);
            }
        }
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "%s: no seed inputs\n", gTarget);
        return 2;
    }
    for (const std::vector<uint8_t>& input : corpus)
        run(input);
    Random r{seed * 0x9E3779B97F4A7C15ull + 1};
    for (long i = 0; i < inputs; ++i) {
        std::vector<uint8_t> b = corpus[r.below(corpus.size())];
        for (size_t n = 1 + r.below(4); n > 0; --n)
            mutate(b, corpus, r);
        run(b);
    }
    std::printf("%s: %zu seeds and %ld mutated inputs ran clean\n", gTarget, corpus.size(), inputs);
    return 0;
}
