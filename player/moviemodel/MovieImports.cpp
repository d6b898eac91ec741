// Imports between movies: an ImportAssets record names another movie and the
// characters it borrows from that movie's exports. The importing timeline
// waits (the dispatcher asks importsReady before every record) until the
// exporter is completely loaded and its own imports are bound; then, after
// the cross-movie access check, each imported id becomes an alias of the
// exporter's definition.
//
// Import chains are resolved from the far end. A chain that loops (A imports
// from B, B from A) ends at the movie met again: a completely loaded movie
// that is already being asked counts as ready, so each binds to the other's
// own exports instead of waiting for ever.

#include <cstring>

#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/SwfMovieHandle.h"
#include "player/moviemodel/TimelinePlayback.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlStream.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The access check of an import: may the importer read the exporter's
// data. It carries both movies by their handles, since either may go away
// before the answer.
class ImportAccessStream final : public UrlStream {
public:
    ImportAccessStream(CorePlayer* player, SecurityContext* context, const char* importerUrl, const char* exporterUrl,
                       const Options& options, SwfMovieHandle* importer, SwfMovieHandle* exporter)
        : UrlStream(player, context, &answered, importerUrl, exporterUrl, importerUrl, exporterUrl, options),
          importer_(importer),
          exporter_(exporter) {
        importer_->retain();
        exporter_->retain();
    }
    ~ImportAccessStream() override {
        importer_->release();
        exporter_->release();
    }

private:
    static void answered(UrlStream* stream, bool allowed) {
        auto* self = static_cast<ImportAccessStream*>(stream);
        if (SwfMovie* importer = self->importer_->movie)
            importer->onImportAccessAnswer(self->exporter_->movie, allowed);
    }

    SwfMovieHandle* importer_;
    SwfMovieHandle* exporter_;
};

const char* urlText(SwfMovie* m) {
    SecurityContext* c = m->securityContext();
    return c ? c->effectiveUrl().text() : m->url.c_str();
}

}  // namespace

void SwfMovie::setExportName(CharacterDef* def, const char* name) {
    auto it = exportNames.find(name);
    if (it != exportNames.end() && it->second != def && it->second->exportName) {
        systemFree(it->second->exportName);
        it->second->exportName = nullptr;
    }
    systemFree(def->exportName);
    size_t n = std::strlen(name);
    def->exportName = static_cast<char*>(systemMalloc(n + 1));
    std::memcpy(def->exportName, name, n + 1);
    exportNames[name] = def;
}

SwfMovie* SwfMovie::findLoadedMovie(const char* importUrl) {
    if (!player)
        return nullptr;
    // Relative to the importing movie's own URL.
    ParsedURL base(url.c_str());
    ParsedURL parsed(importUrl, url.empty() ? nullptr : &base, ParsedURL::Resolve::Yes);
    std::string resolved = parsed.fullURL().c_str();
    for (const auto& [lvl, m] : movieStateOf(player).levels) {
        (void)lvl;
        if (m && m != this && (isMovieOfUrl(m, resolved.c_str()) || isMovieOfUrl(m, importUrl)))
            return m;
    }
    return nullptr;
}

bool SwfMovie::importsReady(Timeline* asking) {
    if (importLevel < 0)
        return true;
    if (importBinding || importRefused || !player)
        return false;
    PlayerMovieState& state = movieStateOf(player);
    auto it = state.levels.find(importLevel);
    SwfMovie* source = it == state.levels.end() ? nullptr : it->second;
    if (!source)
        return false;
    if (source == this ? !isComplete() : !source->isReadyForImport())
        return false;
    // Asking the exporter may have bound this movie already (a loop).
    if (importLevel < 0)
        return true;
    bindImportsFrom(source);
    // A level movie's timeline is not played: once bound, its records are
    // read on, unless its own dispatcher asked (it goes on by itself).
    if (isLevelMovie() && importLevel < 0 && asking != this)
        timelinePlayback().parseToFrame(*this, frameCount);
    return importLevel < 0;
}

bool SwfMovie::isReadyForImport() {
    if (!completed || status != 0)
        return false;
    if (importCheck_)
        return true;
    importCheck_ = true;
    bool ready = importsReady(nullptr);
    importCheck_ = false;
    return ready;
}

void SwfMovie::bindImportsFrom(SwfMovie* source) {
    SecurityContext* mine = securityContext();
    SecurityContext* theirs = source ? source->securityContext() : nullptr;
    if (!mine || !theirs) {
        bindImports(source, false);
        return;
    }
    if (swfVersion() >= 6) {
        UrlStream::Options options;
        options.realmKind = isActionScript3 ? kStreamRealmExact : kStreamRealmLegacy;
        importBinding = true;
        resolveStreamAccess(new ImportAccessStream(player, mine, urlText(this), urlText(source), options, getHandle(),
                                                   source->getHandle()));
        return;
    }
    bindImports(source, source->swfVersion() <= 5);
}

void SwfMovie::onImportAccessAnswer(SwfMovie* exporter, bool allowed) {
    importBinding = false;
    bindImports(exporter, exporter && allowed);
}

void SwfMovie::bindImports(SwfMovie* exporter, bool allowed) {
    if (exporter && exporter->isActionScript3 != isActionScript3) {
        // Reported once; the import state stays and the timeline waits.
        importRefused = true;
        if (listener_)
            listener_->securityError(
                kErrorMixedLibrary,
                ("Security sandbox violation: " + url + " cannot use Runtime Shared Library " + exporter->url +
                 " because crossing the boundary between ActionScript 3.0 and ActionScript "
                 "1.0/2.0 objects is not allowed.")
                    .c_str());
        return;
    }
    if (!isActionScript3 && heldActions && player) {
        Raz1PlayerState* legacy = player->raz1();
        for (int q = 0; q < kQueueCount; ++q) {
            for (const Raz1QueuedAction& a : heldActions[q].items())
                legacy->queues[q].append(a);
            heldActions[q].clear();
        }
    }
    if (allowed && exporter && importRecord.body >= 0) {
        SwfReader r;
        r.initShared(reader.block, importRecord.body, importRecord.end);
        r.skipString();
        // Only ImportAssets2 has the two reserved bytes, whatever the version.
        if (importRecord.tagCode == kTagImportAssets2)
            r.skipBytes(2);
        uint32_t count = r.readU16();
        int version = swfVersion();
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t id = static_cast<uint16_t>(r.readU16());
            const char* name = r.readString();
            if (r.error || !name) {
                tuvo::failContent(player, importRecord.tagCode, importRecord.body + fileOffset);
                break;
            }
            if (findCharacter(id))
                continue;
            CharacterDef* found = exporter->findExport(name);
            if (!found || !found->owner)
                continue;
            CharacterDef* alias = newCharacter(id);
            if (!alias)
                continue;  // the id is taken (by an alias whose exporter went away)
            alias->kind = kCharAlias;
            alias->tagCode = static_cast<uint16_t>(importRecord.tagCode);
            alias->setAliasTarget(found);
            if (found->owner != this)
                found->owner->noteImporter(this);
            if (!importSources.count(exporter)) {
                if (version >= 6)
                    exporter->queueInitActionsFor(this);
                importSources.insert(exporter);
                exporter->noteImporter(this);
            }
            if (version >= 6)
                setExportName(alias, name);
        }
    }
    importLevel = -1;
    importRecord = ImportRecord();
    importRefused = false;
}

void SwfMovie::queueInitActionsFor(SwfMovie* importer) {
    if (!player)
        return;
    ActionQueue& init = player->raz1()->queues[kQueueInitialize];
    SwfReader r;
    r.initShared(reader.block, firstTagPosition, dataEnd);
    int code;
    while ((code = r.readTagHeader(dataEnd)) >= 0) {
        if (code == kTagEnd)
            break;
        if (code == kTagDoInitAction && r.end - r.position > 2)
            init.enqueue(importer, r.data() + r.position + 2, r.end - r.position - 2, securityContext(),
                         r.position + 2 + fileOffset);
        r.position = r.end;
    }
}

void SwfMovie::noteImporter(SwfMovie* importer) {
    for (SwfMovieHandle* h : importers_)
        if (h->movie == importer)
            return;
    SwfMovieHandle* h = importer->getHandle();
    h->retain();
    importers_.push_back(h);
}

void SwfMovie::forgetImportsFrom(SwfMovie* gone) {
    importSources.erase(gone);
    for (CharacterDef* bucket : dictionary) {
        for (CharacterDef* d = bucket; d; d = d->next) {
            CharacterDef* target = d->aliasTarget();
            if (target && target->owner == gone)
                d->setAliasTarget(nullptr);
        }
    }
}

void SwfMovie::releaseImporters() {
    std::vector<SwfMovieHandle*> importers;
    importers.swap(importers_);
    for (SwfMovieHandle* h : importers) {
        if (h->movie && h->movie != this)
            h->movie->forgetImportsFrom(this);
        h->release();
    }
}

}  // namespace tuvo
