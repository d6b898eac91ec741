// The encrypted local store's container file on outside bytes. The
// container has no authentication, so what another process of the user
// writes into it reaches the record parser: byte 0 of the input chooses
// whether the rest is the file as it lies on disk (current or older layout)
// or the plain record area, which the harness encrypts as a save does (a
// valid check block and vector), so that the parser and the item code see
// every record layout. A container that loads has items looked up, stored,
// freed and saved, and loads again. Besides memory safety and undefined
// arithmetic: a damaged container is refused, and one that loaded keeps
// tiling its area after every change.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzProcessState.h"
#include "player/storage/els/ElsFile.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

const char kIdentifier[] = "com.example.fuzz";

struct Folder {
    Folder() {
        char pattern[] = "/tmp/tuvo-fuzz-els-XXXXXX";
        path = mkdtemp(pattern);
        for (size_t i = 0; i < kElsSecretBytes; ++i)
            secret[i] = uint8_t(i * 7 + 3);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string container() const { return path + "/" + kIdentifier + "/ELS/" + kIdentifier + ".dat"; }
    std::string path;
    uint8_t secret[kElsSecretBytes];
};

Folder& folder() { return fuzz::processState<Folder>(); }

// AES-256-CBC without padding of whole blocks, as the container is sealed.
bool seal(const uint8_t key[32], const uint8_t iv[16], uint8_t* data, size_t length) {
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int n = 0;
    bool ok = c && EVP_EncryptInit_ex(c, EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
              EVP_CIPHER_CTX_set_padding(c, 0) == 1 && EVP_EncryptUpdate(c, data, &n, data, int(length)) == 1;
    EVP_CIPHER_CTX_free(c);
    return ok;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string dir = path.substr(0, path.rfind('/'));
    mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The plain record area (cut to whole blocks) in a current container.
std::vector<uint8_t> containerOf(const uint8_t* records, size_t length, const uint8_t secret[kElsSecretBytes]) {
    length &= ~size_t(15);
    std::vector<uint8_t> file(48 + length, 0);
    std::memcpy(file.data(), "ELS\n", 4);
    file[4] = 2;
    for (int i = 0; i < 16; ++i)
        file[16 + size_t(i)] = uint8_t(0xA0 + i);
    std::memcpy(&file[32], "Tuvo ELS check.\n", 16);
    std::memcpy(&file[48], records, length);
    uint8_t key[kElsSecretBytes];
    elsFileKey(secret, kIdentifier, key);
    check(seal(key, &file[16], &file[32], 16) && seal(key, &file[16], &file[48], length));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    Folder& f = folder();
    std::string path = f.container();
    if (data[0] & 1)
        writeFile(path, containerOf(data + 1, size - 1, f.secret));
    else
        writeFile(path, std::vector<uint8_t>(data + 1, data + size));
    ElsFile file{ConfinedRoot(f.path), kIdentifier};
    ElsFile::State state = file.load(f.secret);
    if (state == ElsFile::State::Loaded) {
        std::vector<uint8_t> found;
        // A name made of the input (never "token"), in UTF-8 as every name a
        // script gives is.
        std::string name = "x";
        for (size_t i = 1; i < size && i < 12; ++i) {
            name += "0123456789abcdef"[data[i] >> 4];
            name += "0123456789abcdef"[data[i] & 15];
        }
        file.findItem(name, found);
        file.findItem("token", found);
        file.putItem("token", std::vector<uint8_t>(data, data + std::min<size_t>(size, 300)));
        file.freeItem(name);
        file.putItem(name, std::vector<uint8_t>(size % 40, 7));
        check(file.save(f.secret));
        ElsFile again{ConfinedRoot(f.path), kIdentifier};
        check(again.load(f.secret) == ElsFile::State::Loaded);
        check(again.findItem("token", found) && found.size() == std::min<size_t>(size, 300));
    }
    ::unlink(path.c_str());
    return 0;
}
