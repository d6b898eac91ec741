#include "player/storage/sql/engine/PageCipherVfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include <openssl/crypto.h>
#include <sqlite3.h>

#include "player/storage/sql/engine/PageCodec.h"

namespace tuvo {

namespace {

constexpr const char* kVfsName = "tuvo-pages";
// The byte offset of the engine's lock bytes: the page that holds it is
// never used, and a journal record carrying its number is the
// super-journal's name, no page image.
constexpr int64_t kPendingByte = 0x40000000;

bool isValidPageSize(int32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

DatabaseHeaderLayout layoutOf(const uint8_t* header16) {
    DatabaseHeaderLayout layout;
    int32_t size = (header16[0] << 8) | header16[1];
    layout.pageSize = size == 1 ? 65536 : size;
    layout.reservedBytes = header16[4];
    return layout;
}

// The keys and the learned layout of one main database file.
struct CipherDatabase {
    PageSeal write;
    PageSeal read;
    // Whether the binding of the file's tags is known: learned from page 1
    // (bound to its number, or, in a file written before the binding, to
    // nothing), the first time it decrypts; a new file is bound.
    bool bindingKnown = false;
    // 0 until learned from the header (read from the file, or seen in the
    // first write of page 1).
    int32_t pageSize = 0;
    // The file has no room for the codec: its pages are plain.
    bool plain = false;
    std::unique_ptr<PageCodec> codec;
    std::vector<uint8_t> buffer;
    // A journal's page image on its way out (the database's buffer may hold
    // a page being read meanwhile).
    std::vector<uint8_t> sealed;
    bool rekeying = false;
    // The unix file of the database, for the journal's first look at the
    // layout (a hot journal is read before the database is).
    sqlite3_file* file = nullptr;

    bool keyed() const { return write.key.enabled() || read.key.enabled(); }
    uint32_t lockingPage() const { return uint32_t(kPendingByte / pageSize + 1); }
    void adoptLayout(const DatabaseHeaderLayout& layout) {
        pageSize = layout.pageSize;
        plain = !isValidPageSize(layout.pageSize) || !pageLayoutFitsCodec(layout.pageSize, layout.reservedBytes);
        if (!plain) {
            codec = std::make_unique<PageCodec>(layout.pageSize, layout.reservedBytes);
            buffer.resize(size_t(layout.pageSize));
            sealed.resize(size_t(layout.pageSize));
        }
    }
};

enum class FileRole : uint8_t { MainDatabase, MainJournal, Other };

// The layer's file: its own fields, then the unix file, at an aligned
// offset of the block the engine allocates (szOsFile of the VFS).
struct CipherFile {
    sqlite3_file base;
    FileRole role;
    std::shared_ptr<CipherDatabase> database;
    // The last 4-byte word read or written in a journal (a record's page
    // number comes right before its image).
    int64_t lastWordOffset = -8;
    uint32_t lastWord = 0;
};

constexpr size_t kRealOffset = (sizeof(CipherFile) + 15) & ~size_t(15);

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kRealOffset); }
CipherFile* cipherOf(sqlite3_file* f) { return reinterpret_cast<CipherFile*>(f); }

sqlite3_vfs* realVfs() {
    static sqlite3_vfs* v = sqlite3_vfs_find("unix");
    return v;
}

// The open main databases, by the name pointer the engine's pager passes to
// xOpen: the names of its journals lead back to that very pointer
// (sqlite3_filename_database).
std::mutex& registryLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<const char*, std::shared_ptr<CipherDatabase>>& registry() {
    static std::unordered_map<const char*, std::shared_ptr<CipherDatabase>> r;
    return r;
}

struct PendingKey {
    std::string path;
    std::vector<uint8_t> key;
    bool active = false;
    bool taken = false;
};
thread_local PendingKey tPendingKey;

uint32_t bigEndianWord(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// The layout of an open database: learned from its header on first need.
// False while the file holds no header yet (a new database).
bool knowLayout(CipherDatabase& d) {
    if (d.pageSize)
        return true;
    uint8_t header[8];
    sqlite3_file* real = d.file;
    if (!real || real->pMethods->xRead(real, header, sizeof header, kPageOnePlainStart) != SQLITE_OK)
        return false;
    d.adoptLayout(layoutOf(header));
    return true;
}

// Decrypts page 1 (in page) under the read key bound to its number, or
// else to nothing: the first that verifies is the file's binding, which
// both seals take from then on. False, and nothing learned, when neither
// verifies (a wrong key, a damaged page).
bool learnBinding(CipherDatabase& d, uint8_t* page) {
    for (PageBinding binding : {PageBinding::PageNumber, PageBinding::None}) {
        d.read.binding = binding;
        if (d.codec->decrypt(d.read, page, 1)) {
            if (!d.rekeying)
                d.write.binding = binding;
            d.bindingKnown = true;
            return true;
        }
    }
    d.read.binding = PageBinding::PageNumber;
    return false;
}

// The binding of a file whose page 1 has not been decrypted yet (a hot
// journal is read before the database is): page 1 as it lies in the file.
void knowBinding(CipherDatabase& d, sqlite3_file* real) {
    if (d.bindingKnown || !d.codec || !real)
        return;
    std::vector<uint8_t> page(size_t(d.pageSize));
    if (real->pMethods->xRead(real, page.data(), d.pageSize, 0) == SQLITE_OK)
        learnBinding(d, page.data());
}

// Reads one whole page of the database into the database's buffer and
// decrypts it. SQLITE_IOERR_SHORT_READ passes through (the buffer holds
// zeros past the end).
int readPage(CipherFile* f, uint32_t pageNumber) {
    CipherDatabase& d = *f->database;
    sqlite3_file* real = realOf(&f->base);
    knowBinding(d, real);
    int rc = real->pMethods->xRead(real, d.buffer.data(), d.pageSize, sqlite3_int64(pageNumber - 1) * d.pageSize);
    if (rc != SQLITE_OK)
        return rc;
    if (d.codec->decrypt(d.read, d.buffer.data(), pageNumber))
        return SQLITE_OK;
    // While the database is re-encrypted (or rebound) a page may already
    // carry the new key (written and read again within the transaction).
    if (d.rekeying && !d.write.sameAs(d.read) && d.codec->decrypt(d.write, d.buffer.data(), pageNumber))
        return SQLITE_OK;
    if (pageNumber == 1) {
        std::memset(d.buffer.data(), 0, d.buffer.size());
        return SQLITE_OK;
    }
    return SQLITE_IOERR_DATA;
}

int cipherClose(sqlite3_file* file) {
    CipherFile* f = cipherOf(file);
    sqlite3_file* real = realOf(file);
    int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    if (f->role == FileRole::MainDatabase && f->database) {
        f->database->file = nullptr;
        std::lock_guard<std::mutex> hold(registryLock());
        for (auto it = registry().begin(); it != registry().end(); ++it)
            if (it->second == f->database) {
                registry().erase(it);
                break;
            }
    }
    f->~CipherFile();
    return rc;
}

int databaseRead(CipherFile* f, void* out, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = realOf(&f->base);
    CipherDatabase& d = *f->database;
    if (!d.keyed() || !knowLayout(d) || d.plain)
        return real->pMethods->xRead(real, out, amount, offset);
    auto* dest = static_cast<uint8_t*>(out);
    int64_t end = offset + amount;
    int rc = SQLITE_OK;
    for (int64_t at = offset; at < end;) {
        uint32_t pageNumber = uint32_t(at / d.pageSize) + 1;
        int64_t pageStart = int64_t(pageNumber - 1) * d.pageSize;
        int64_t stop = pageStart + d.pageSize < end ? pageStart + d.pageSize : end;
        int result = readPage(f, pageNumber);
        if (result == SQLITE_IOERR_SHORT_READ) {
            std::memset(dest + (at - offset), 0, size_t(end - at));
            return SQLITE_IOERR_SHORT_READ;
        }
        if (result != SQLITE_OK)
            return result;
        std::memcpy(dest + (at - offset), d.buffer.data() + (at - pageStart), size_t(stop - at));
        at = stop;
    }
    return rc;
}

int databaseWrite(CipherFile* f, const void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = realOf(&f->base);
    CipherDatabase& d = *f->database;
    if (!d.keyed())
        return real->pMethods->xWrite(real, data, amount, offset);
    if (!knowLayout(d)) {
        // A new database: its first write is page 1, whose header says how
        // the pages are laid out.
        if (offset != 0 || amount < kPageOnePlainEnd)
            return SQLITE_IOERR_WRITE;
        d.adoptLayout(layoutOf(static_cast<const uint8_t*>(data) + kPageOnePlainStart));
    }
    // A key on a file without room for the codec would write pages in
    // clear while the key's holder believes them encrypted.
    if (d.plain || amount != d.pageSize || offset % d.pageSize != 0)
        return SQLITE_IOERR_WRITE;
    uint32_t pageNumber = uint32_t(offset / d.pageSize) + 1;
    if (!d.codec->encrypt(d.write, static_cast<const uint8_t*>(data), pageNumber, d.buffer.data()))
        return SQLITE_IOERR_WRITE;
    return real->pMethods->xWrite(real, d.buffer.data(), amount, offset);
}

bool isJournalImage(CipherFile* f, int amount, sqlite3_int64 offset) {
    CipherDatabase* d = f->database.get();
    if (!d || !d->keyed() || !knowLayout(*d) || d->plain || amount != d->pageSize)
        return false;
    return offset == f->lastWordOffset + 4 && f->lastWord != d->lockingPage();
}

int journalRead(CipherFile* f, void* out, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = realOf(&f->base);
    int rc = real->pMethods->xRead(real, out, amount, offset);
    if (rc != SQLITE_OK)
        return rc;
    if (amount == 4) {
        f->lastWordOffset = offset;
        f->lastWord = bigEndianWord(out);
        return rc;
    }
    if (!isJournalImage(f, amount, offset))
        return rc;
    CipherDatabase& d = *f->database;
    auto* page = static_cast<uint8_t*>(out);
    if (d.rekeying) {
        // A page image read back during a re-encryption: the transaction is
        // rolled back, and the pages it restores must carry the old key.
        d.write.copyFrom(d.read);
    }
    knowBinding(d, d.file);
    if (d.codec->decrypt(d.read, page, f->lastWord))
        return SQLITE_OK;
    // A file whose page 1 does not verify (its change was under way when
    // the journal was left) tells no binding: its journal may carry either.
    if (!d.bindingKnown) {
        PageSeal unbound;
        unbound.copyFrom(d.read);
        unbound.binding = PageBinding::None;
        if (d.codec->decrypt(unbound, page, f->lastWord))
            return SQLITE_OK;
    }
    return SQLITE_IOERR_DATA;
}

int journalWrite(CipherFile* f, const void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = realOf(&f->base);
    if (amount == 4) {
        f->lastWordOffset = offset;
        f->lastWord = bigEndianWord(data);
    } else if (isJournalImage(f, amount, offset)) {
        CipherDatabase& d = *f->database;
        // The journal keeps pages under the key that reads the database as
        // it was before the transaction.
        if (!d.codec->encrypt(d.read, static_cast<const uint8_t*>(data), f->lastWord, d.sealed.data()))
            return SQLITE_IOERR_WRITE;
        return real->pMethods->xWrite(real, d.sealed.data(), amount, offset);
    }
    return real->pMethods->xWrite(real, data, amount, offset);
}

int cipherRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    CipherFile* f = cipherOf(file);
    if (f->role == FileRole::MainDatabase)
        return databaseRead(f, out, amount, offset);
    if (f->role == FileRole::MainJournal)
        return journalRead(f, out, amount, offset);
    sqlite3_file* real = realOf(file);
    return real->pMethods->xRead(real, out, amount, offset);
}

int cipherWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    CipherFile* f = cipherOf(file);
    if (f->role == FileRole::MainDatabase)
        return databaseWrite(f, data, amount, offset);
    if (f->role == FileRole::MainJournal)
        return journalWrite(f, data, amount, offset);
    sqlite3_file* real = realOf(file);
    return real->pMethods->xWrite(real, data, amount, offset);
}

int setKey(CipherDatabase& d, const PageCipherKeyArgument* key) {
    if (!d.write.key.set(key ? key->key : nullptr, key ? key->length : 0))
        return SQLITE_NOMEM;
    // A new key reads page 1 again to learn the binding.
    d.write.binding = PageBinding::PageNumber;
    d.bindingKnown = false;
    d.read.copyFrom(d.write);
    return SQLITE_OK;
}

int cipherFileControl(sqlite3_file* file, int op, void* argument) {
    CipherFile* f = cipherOf(file);
    sqlite3_file* real = realOf(file);
    bool database = f->role == FileRole::MainDatabase;
    switch (op) {
    case kPageCipherSetKey:
        return database ? setKey(*f->database, static_cast<PageCipherKeyArgument*>(argument)) : SQLITE_NOTFOUND;
    case kPageCipherIsEncrypted: {
        if (!database)
            return SQLITE_NOTFOUND;
        uint8_t header[8];
        int rc = real->pMethods->xRead(real, header, sizeof header, kPageOnePlainStart);
        DatabaseHeaderLayout layout = layoutOf(header);
        *static_cast<int*>(argument) = rc == SQLITE_OK && isValidPageSize(layout.pageSize) &&
                                       pageLayoutFitsCodec(layout.pageSize, layout.reservedBytes);
        return SQLITE_OK;
    }
    case kPageCipherHasKey:
        if (!database)
            return SQLITE_NOTFOUND;
        *static_cast<int*>(argument) = f->database->keyed();
        return SQLITE_OK;
    case kPageCipherUnboundPages: {
        if (!database)
            return SQLITE_NOTFOUND;
        CipherDatabase& d = *f->database;
        if (d.keyed() && knowLayout(d) && !d.plain)
            knowBinding(d, real);
        *static_cast<int*>(argument) = d.keyed() && d.bindingKnown && d.read.binding == PageBinding::None;
        return SQLITE_OK;
    }
    case kPageCipherBeginRekey: {
        if (!database)
            return SQLITE_NOTFOUND;
        auto* key = static_cast<PageCipherKeyArgument*>(argument);
        // Pages written from now on carry the new key and are bound to
        // their numbers.
        if (!f->database->write.key.set(key->key, key->length))
            return SQLITE_NOMEM;
        f->database->write.binding = PageBinding::PageNumber;
        f->database->rekeying = true;
        return SQLITE_OK;
    }
    case kPageCipherEndRekey: {
        if (!database)
            return SQLITE_NOTFOUND;
        CipherDatabase& d = *f->database;
        if (*static_cast<int*>(argument))
            d.read.copyFrom(d.write);
        else
            d.write.copyFrom(d.read);
        d.rekeying = false;
        return SQLITE_OK;
    }
    default:
        return real->pMethods->xFileControl(real, op, argument);
    }
}

int cipherFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pp) {
    CipherFile* f = cipherOf(file);
    // A memory map would hand the engine the pages as they lie on disk.
    if (f->database && f->database->keyed()) {
        *pp = nullptr;
        return SQLITE_OK;
    }
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFetch(real, offset, amount, pp);
}

int cipherUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* p) {
    CipherFile* f = cipherOf(file);
    if (f->database && f->database->keyed() && !p)
        return SQLITE_OK;
    sqlite3_file* real = realOf(file);
    return real->pMethods->xUnfetch(real, offset, p);
}

// The methods that pass straight to the unix file.
int cipherTruncate(sqlite3_file* file, sqlite3_int64 size) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xTruncate(r, size);
}
int cipherSync(sqlite3_file* file, int flags) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xSync(r, flags);
}
int cipherFileSize(sqlite3_file* file, sqlite3_int64* size) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xFileSize(r, size);
}
int cipherLock(sqlite3_file* file, int level) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xLock(r, level);
}
int cipherUnlock(sqlite3_file* file, int level) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xUnlock(r, level);
}
int cipherCheckReservedLock(sqlite3_file* file, int* out) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xCheckReservedLock(r, out);
}
int cipherSectorSize(sqlite3_file* file) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xSectorSize(r);
}
int cipherDeviceCharacteristics(sqlite3_file* file) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xDeviceCharacteristics(r);
}
int cipherShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** pp) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xShmMap(r, page, size, extend, pp);
}
int cipherShmLock(sqlite3_file* file, int offset, int n, int flags) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void cipherShmBarrier(sqlite3_file* file) {
    sqlite3_file* r = realOf(file);
    r->pMethods->xShmBarrier(r);
}
int cipherShmUnmap(sqlite3_file* file, int deleteFlag) {
    sqlite3_file* r = realOf(file);
    return r->pMethods->xShmUnmap(r, deleteFlag);
}

const sqlite3_io_methods kCipherMethods = {
    3,
    cipherClose,
    cipherRead,
    cipherWrite,
    cipherTruncate,
    cipherSync,
    cipherFileSize,
    cipherLock,
    cipherUnlock,
    cipherCheckReservedLock,
    cipherFileControl,
    cipherSectorSize,
    cipherDeviceCharacteristics,
    cipherShmMap,
    cipherShmLock,
    cipherShmBarrier,
    cipherShmUnmap,
    cipherFetch,
    cipherUnfetch,
};

std::shared_ptr<CipherDatabase> databaseOfName(const char* name) {
    if (!name)
        return nullptr;
    const char* main = sqlite3_filename_database(name);
    std::lock_guard<std::mutex> hold(registryLock());
    auto it = registry().find(main);
    return it == registry().end() ? nullptr : it->second;
}

int cipherOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* real = realVfs();
    auto* f = ::new (file) CipherFile();
    f->base.pMethods = nullptr;
    if (flags & SQLITE_OPEN_MAIN_DB) {
        f->role = FileRole::MainDatabase;
        f->database = std::make_shared<CipherDatabase>();
    } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
        f->role = FileRole::MainJournal;
        f->database = databaseOfName(name);
    } else {
        f->role = FileRole::Other;
        if (flags & SQLITE_OPEN_WAL) {
            std::shared_ptr<CipherDatabase> d = databaseOfName(name);
            if (d && d->keyed()) {
                f->~CipherFile();
                return SQLITE_CANTOPEN;
            }
        }
    }
    sqlite3_file* realFile = realOf(file);
    std::memset(realFile, 0, size_t(real->szOsFile));
    int rc = real->xOpen(real, name, realFile, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (realFile->pMethods)
            realFile->pMethods->xClose(realFile);
        f->~CipherFile();
        return rc;
    }
    if (f->role == FileRole::MainDatabase) {
        f->database->file = realFile;
        PendingKey& pending = tPendingKey;
        if (pending.active && !pending.taken && name && pending.path == name) {
            PageCipherKeyArgument key{pending.key.data(), pending.key.size()};
            setKey(*f->database, &key);
            pending.taken = true;
        }
        if (name) {
            std::lock_guard<std::mutex> hold(registryLock());
            registry()[name] = f->database;
        }
    }
    f->base.pMethods = &kCipherMethods;
    return SQLITE_OK;
}

int cipherDelete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs()->xDelete(realVfs(), name, syncDir); }
int cipherAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return realVfs()->xAccess(realVfs(), name, flags, out);
}
int cipherFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return realVfs()->xFullPathname(realVfs(), name, n, out);
}
void* cipherDlOpen(sqlite3_vfs*, const char* name) { return realVfs()->xDlOpen(realVfs(), name); }
void cipherDlError(sqlite3_vfs*, int n, char* out) { realVfs()->xDlError(realVfs(), n, out); }
void (*cipherDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return realVfs()->xDlSym(realVfs(), handle, symbol);
}
void cipherDlClose(sqlite3_vfs*, void* handle) { realVfs()->xDlClose(realVfs(), handle); }
int cipherRandomness(sqlite3_vfs*, int n, char* out) { return realVfs()->xRandomness(realVfs(), n, out); }
int cipherSleep(sqlite3_vfs*, int microseconds) { return realVfs()->xSleep(realVfs(), microseconds); }
int cipherCurrentTime(sqlite3_vfs*, double* out) { return realVfs()->xCurrentTime(realVfs(), out); }
int cipherGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs()->xGetLastError(realVfs(), n, out); }
int cipherCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return realVfs()->xCurrentTimeInt64(realVfs(), out);
}
int cipherSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return realVfs()->xSetSystemCall(realVfs(), name, call);
}
sqlite3_syscall_ptr cipherGetSystemCall(sqlite3_vfs*, const char* name) {
    return realVfs()->xGetSystemCall(realVfs(), name);
}
const char* cipherNextSystemCall(sqlite3_vfs*, const char* name) {
    return realVfs()->xNextSystemCall(realVfs(), name);
}

}  // namespace

const char* pageCipherVfsName() {
    static const char* name = [] {
        sqlite3_vfs* real = realVfs();
        static sqlite3_vfs vfs;
        vfs.iVersion = 3;
        vfs.szOsFile = int(kRealOffset) + real->szOsFile;
        vfs.mxPathname = real->mxPathname;
        vfs.zName = kVfsName;
        vfs.pAppData = nullptr;
        vfs.xOpen = cipherOpen;
        vfs.xDelete = cipherDelete;
        vfs.xAccess = cipherAccess;
        vfs.xFullPathname = cipherFullPathname;
        vfs.xDlOpen = cipherDlOpen;
        vfs.xDlError = cipherDlError;
        vfs.xDlSym = cipherDlSym;
        vfs.xDlClose = cipherDlClose;
        vfs.xRandomness = cipherRandomness;
        vfs.xSleep = cipherSleep;
        vfs.xCurrentTime = cipherCurrentTime;
        vfs.xGetLastError = cipherGetLastError;
        vfs.xCurrentTimeInt64 = cipherCurrentTimeInt64;
        vfs.xSetSystemCall = cipherSetSystemCall;
        vfs.xGetSystemCall = cipherGetSystemCall;
        vfs.xNextSystemCall = cipherNextSystemCall;
        sqlite3_vfs_register(&vfs, 0);
        return kVfsName;
    }();
    return name;
}

PendingPageCipherKey::PendingPageCipherKey(const std::string& path, const uint8_t* key, size_t length) {
    PendingKey& pending = tPendingKey;
    // The engine opens the file under its full name.
    std::vector<char> full(size_t(realVfs()->mxPathname) + 1);
    if (realVfs()->xFullPathname(realVfs(), path.c_str(), int(full.size()), full.data()) == SQLITE_OK)
        pending.path = full.data();
    else
        pending.path = path;
    pending.key.assign(key, key + length);
    pending.active = true;
    pending.taken = false;
}

PendingPageCipherKey::~PendingPageCipherKey() {
    PendingKey& pending = tPendingKey;
    if (!pending.key.empty())
        OPENSSL_cleanse(pending.key.data(), pending.key.size());
    pending.key.clear();
    pending.path.clear();
    pending.active = false;
}

bool PendingPageCipherKey::taken() const { return tPendingKey.taken; }

bool readDatabaseHeaderLayout(const std::string& path, DatabaseHeaderLayout& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t header[8];
    ssize_t n = ::pread(fd, header, sizeof header, kPageOnePlainStart);
    ::close(fd);
    if (n != ssize_t(sizeof header))
        return false;
    out = layoutOf(header);
    return true;
}

}  // namespace tuvo
