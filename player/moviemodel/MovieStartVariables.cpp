// The variables a movie starts with: the pairs of its URL's query string
// and, for the main movie, the host's movie variables, set on the movie's
// script object once the header is read (an ActionScript 3 movie keeps them
// in its parameters object, which its loader info answers); and the main
// movie's "$version".
#include <string>

#include "BuiltinClassNumbers.h"
#include "player/base/UrlEncodedVariables.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/LegacyCapabilities.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/SecurityContextTable.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

ScriptObject* SwfMovie::parametersObject(ParametersLookup lookup) {
    if (auto* made = static_cast<ScriptObject*>(parameters_.get()); made || lookup == ParametersLookup::Existing)
        return made;
    Toplevel* tl = isActionScript3 ? toplevel() : nullptr;
    if (!tl)
        return nullptr;
    ScriptObject* made = static_cast<ObjectClass*>(tl->builtinClass(kClassObject))->createPlainObject();
    parameters_.set(this, made);
    return made;
}

void SwfMovie::passStartVariables() {
    pendingStartVariables_.clear();
    if (!player)
        return;
    auto setVariables = [&](const std::string& text, int32_t version) {
        if (text.empty())
            return;
        if (isActionScript3) {
            if (ScriptObject* parameters = parametersObject(ParametersLookup::Make))
                player->decodeVariables(parameters, text.data(), text.size(), version);
        } else {
            pendingStartVariables_.emplace_back(text, version);
        }
    };
    auto passQuery = [&] {
        if (loadTarget() || url.empty())
            return;
        setVariables(urlQueryString(url), swfVersion());
        // A resource list of the query is not a parameter of the content.
        if (ScriptObject* parameters = isActionScript3 ? parametersObject(ParametersLookup::Existing) : nullptr) {
            Toplevel* tl = parameters->toplevel();
            Multiname name(tl->core()->publicNamespace(), tl->core()->internStringLatin1("resourceModuleURLs"));
            parameters->deleteNamedProperty(name);
        }
    };
    // Version 8 content takes its query's variables after the host's.
    if (swfVersion() != 8)
        passQuery();
    if (isRootMovie() && !player->movieVariables().empty()) {
        if (TelemetrySink* telemetry = player->telemetry().session(); telemetry && telemetry->isActive())
            telemetry->recordMetric(".swf.zarvelvars", player->movieVariables().c_str());
        setVariables(player->movieVariables(), player->runningSwfVersion());
    }
    if (swfVersion() == 8)
        passQuery();
    setPendingStartVariables();
}

void setVersionVariable(CorePlayer* player, SwfMovie* movie) {
    if (!movie)
        movie = player->mainMovie();
    Raz1Object* object = movie && movie->node ? movie->raz1Object() : nullptr;
    if (!object)
        return;
    // The player's own write, not the running content's: outside any
    // security context.
    SecurityContext* saved = player->contentContexts().currentContext();
    player->contentContexts().setCurrentContext(nullptr);
    object->setMember(player->raz1()->fixedName(kNameVersion), player->raz1()->newString(kPlayerVersionText), 0);
    player->contentContexts().setCurrentContext(saved);
}

void SwfMovie::setPendingStartVariables() {
    // The player's own variable first: the movie's may replace it. The
    // main movie and every legacy level have it.
    if (player && (player->mainMovie() == this || (isLevelMovie() && !isActionScript3)))
        setVersionVariable(player, this);
    if (pendingStartVariables_.empty() || !node)
        return;
    Raz1Object* object = raz1Object();
    if (!object)
        return;
    std::vector<std::pair<std::string, int32_t>> texts;
    texts.swap(pendingStartVariables_);
    SecurityContextScope scope(player, object->securityContext());
    for (const auto& [text, version] : texts)
        player->raz1()->decodeVariables(object, text.data(), text.size(), version);
}

}  // namespace tuvo
